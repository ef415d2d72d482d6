#pragma once
// The JSON of the status server: each bot as the API and the page's live feed show it, the
// counts by state, and the feed's messages. Written by hand, as the page's updates are built
// many times a second.

#include "BotStates.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

namespace StatusJson {

// The given rows as an array of bot objects.
QByteArray Bots(const BotStates& states, const QList<int>& rows);
// Every row of the run, in order.
QList<int> AllRows(const BotStates& states);
// One message of the live feed ("snapshot" or "update"): the time, the counts and the bots.
QByteArray LiveMessage(const BotStates& states, const char* type, const QByteArray& bots);

} // namespace StatusJson
