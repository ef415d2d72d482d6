#pragma once
// How far apart the connects a plug-in starts must be: 5 seconds after the bot's last connect
// at first, twice as long for each further one that follows within 5 minutes of the one before,
// up to 5 minutes. A script that reconnects in a loop so reaches the server a few times an hour,
// not thousands of times a second; one that reconnects after a quiet spell goes at once.

#include <QtCore/QtGlobal>

namespace ConnectPace {

constexpr quint32 FirstGap = 5000;
constexpr quint32 Cap = 300000;
// A plug-in's connect this long after the last connect starts the pace over.
constexpr quint32 Quiet = Cap;

// The milliseconds that must lie between the last connect and a plug-in's next one, after
// `step` plug-in connects in a row.
quint32 Gap(quint32 step);

} // namespace ConnectPace
