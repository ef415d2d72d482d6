#include "ReconnectBackoff.h"

namespace ReconnectBackoff {

quint32 Delay(quint32 step, double unit)
{
    // Past five doublings both ends are at their caps; the shift never overflows.
    const quint32 doublings = qMin<quint32>(step, 5);
    const quint32 low = qMin<quint32>(FirstMin << doublings, Cap / 2);
    const quint32 high = qMin<quint32>(FirstMax << doublings, Cap);
    return low + quint32(qBound(0.0, unit, 1.0) * double(high - low));
}

} // namespace ReconnectBackoff
