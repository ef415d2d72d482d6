// Handlers whose protocol work has not been written yet; each moves to its own file.

#include "clsBot.h"

#include "clsHashInfo.h"
#include "clsPacketReader.h"

void clsBot::Receive0x52(tavrix::IPacketReader&) {}
void clsBot::Receive0x53(clsPacketReader&) {}
void clsBot::Receive0x54(clsPacketReader&) {}
void clsBot::Receive0x55(clsPacketReader&) {}
void clsBot::Receive0x56(clsPacketReader&) {}
void clsBot::Receive0x57(clsPacketReader&) {}
void clsBot::FreeNlsStates() {}
void clsBot::Send0x53() {}
void clsBot::Send0x55() {}
