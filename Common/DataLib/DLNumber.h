#pragma once

#include <cstdint>

// Decimal numbers in attribute values, read as a 32-bit strtol would on the
// platform the archives come from: leading white space, a sign, digits up to
// the first other character, 0 without digits, saturated at the int32 limits
// ("9999999999" gives 2147483647). Never through a 64-bit long.
class DLNumber {
public:
    static int parseInt32(const char* text) {
        // The common number first, inline: up to ten digits and nothing
        // before them. Nine cannot overflow 32 bits, a tenth is added in 64.
        if (!text || digitOf(text[0]) > 9)
            return parseInt32Slow(text);
        uint32_t value = digitOf(text[0]);
#pragma GCC unroll 8
        for (int n = 1; n < 9; ++n) {
            const unsigned d = digitOf(text[n]);
            if (d > 9)
                return static_cast<int>(value);
            value = value * 10 + d;
        }
        const unsigned tenth = digitOf(text[9]);
        if (tenth > 9)
            return static_cast<int>(value);
        if (digitOf(text[10]) <= 9)
            return parseInt32Slow(text);
        const uint64_t wide = uint64_t(value) * 10 + tenth;
        return wide > INT32_MAX ? INT32_MAX : static_cast<int>(wide);
    }

private:
    // The value of a digit; above 9 for any other character.
    static unsigned digitOf(char c) {
        return static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
    }
    static int parseInt32Slow(const char* text);
};
