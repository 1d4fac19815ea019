/*
 * Converts option minutes into timer milliseconds through one process-wide scale.
 */
#include "CTimerScale.h"

#include <climits>

namespace {
int g_msPerMinute = 60000;
}

int CTimerScale::MinutesToMs(long long minutes) {
    if (minutes <= 0) {
        return 0;
    }
    // The product is checked for overflow first and then clamped. At 60000 ms per minute, 50000
    // minutes give 3,000,000,000, which becomes INT_MAX.
    const long long ms = minutes > LLONG_MAX / g_msPerMinute ? LLONG_MAX : minutes * g_msPerMinute;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void CTimerScale::SetMsPerMinute(int ms) {
    g_msPerMinute = ms < 1 ? 1 : ms;
}

int CTimerScale::MsPerMinute() {
    return g_msPerMinute;
}
