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
        // before them (ten digits cannot overflow 64 bits).
        if (text && isDigit(text[0])) {
            uint64_t value = static_cast<unsigned char>(text[0]) - '0';
            int n = 1;
            for (; n < 10 && isDigit(text[n]); ++n)
                value = value * 10 + (static_cast<unsigned char>(text[n]) - '0');
            if (!isDigit(text[n]))
                return value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
        }
        return parseInt32Slow(text);
    }

private:
    static bool isDigit(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') <= 9u; }
    static int parseInt32Slow(const char* text);
};
