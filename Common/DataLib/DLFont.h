#pragma once
// A font as forms, items and the options describe it.
#include "DLString.h"

struct DLFont {
    // Effect bits.
    static constexpr int kBold = 2;
    static constexpr int kItalic = 4;
    static constexpr int kUnderline = 8;
    static constexpr int kStrikeout = 16;

    DLString name;
    int size = 0;
    int color = 0; // COLORREF 0x00BBGGRR
    int effect = 0;

    DLFont() = default;
    DLFont(const DLString& faceName, int pointSize, int colorRef, int effectBits)
        : name(faceName), size(pointSize), color(colorRef), effect(effectBits) {}

    bool operator==(const DLFont& other) const {
        return size == other.size && color == other.color && effect == other.effect &&
               name.equals(other.name);
    }
    bool operator!=(const DLFont& other) const { return !(*this == other); }
};
