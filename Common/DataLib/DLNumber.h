#pragma once

// Decimal numbers in attribute values, read as a 32-bit strtol would on the
// platform the archives come from: leading white space, a sign, digits up to
// the first other character, 0 without digits, saturated at the int32 limits
// ("9999999999" gives 2147483647). Never through a 64-bit long.
class DLNumber {
public:
    static int parseInt32(const char* text);
};
