#include "DLNumber.h"

int DLNumber::parseInt32Slow(const char* p) {
    if (!p)
        return 0;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Stop growing at the limit instead of overflowing; keep reading the digits.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value <= limit)
            value = value * 10 + (*p - '0');
    }
    if (value > limit)
        value = limit;
    return static_cast<int>(negative ? -value : value);
}
