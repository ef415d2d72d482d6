#pragma once
// The wait before a bot's next reconnect when the profile asks for the back-off: 30 to 70
// seconds at first, doubling with every attempt that does not reach the chat, up to 5 to 10
// minutes. Each wait is drawn from its range, so bots a server dropped at once come back spread out.

#include <QtCore/QtGlobal>

namespace ReconnectBackoff {

constexpr quint32 FirstMin = 30000;
constexpr quint32 FirstMax = 70000;
constexpr quint32 Cap = 600000;

// The wait in milliseconds before attempt `step` (0 for the first), at `unit` (0 to 1) of its range.
quint32 Delay(quint32 step, double unit);

} // namespace ReconnectBackoff
