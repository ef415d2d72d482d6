#pragma once
// The bot's runtime record: all empty, 0 or false in a new record.

#include <tavrix/TavrixPlugin.h>

class clsBotInfo final : public tavrix::IBotInfo {};
