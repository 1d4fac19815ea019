/*
 * Derives a font's dialog base units and converts dialog units to pixels by scaling with
 * round-to-nearest integer arithmetic.
 */
#include "CDialogUnits.h"

#include <QFont>
#include <QFontMetrics>

#include <cstdint>

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int width =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Example: a 52-letter width of 364 pixels gives 364 / 26 = 14, then (14 + 1) / 2 = 7, so
    // ToPixelsX(4) is 7 pixels.
    m_baseX = (width / 26 + 1) / 2;
    m_baseY = fm.height();
}

int CDialogUnits::MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    const std::int64_t p = static_cast<std::int64_t>(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const std::int64_t ap = p < 0 ? -p : p;
    const std::int64_t ac = c < 0 ? -static_cast<std::int64_t>(c) : c;
    // The 64-bit product keeps a * b from overflowing, and rounding works on magnitudes:
    // MulDiv(-5, 1, 2) gives (5 + 1) / 2 = 3, then -3.
    const std::int64_t q = (ap + ac / 2) / ac;
    return static_cast<int>(negative ? -q : q);
}

QRect CDialogUnits::MapDialogRect(int x, int y, int cx, int cy) const {
    const int left = ToPixelsX(x);
    const int top = ToPixelsY(y);
    const int right = ToPixelsX(x + cx);
    const int bottom = ToPixelsY(y + cy);
    return QRect(left, top, right - left, bottom - top);
}
