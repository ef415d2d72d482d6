#include "ConnectPace.h"

#include <algorithm>

namespace ConnectPace {

quint32 Gap(quint32 step)
{
    // Doubling past the cap would overflow long before a bot notices.
    return step >= 6 ? Cap : std::min<quint32>(FirstGap << step, Cap);
}

} // namespace ConnectPace
