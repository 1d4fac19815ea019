#pragma once
// The one pair of conversions between stored colours (COLORREF 0x00BBGGRR)
// and QColor. The top byte of a COLORREF is ignored.

#include "AfxTypes.h"

#include <QColor>

class CColorRef {
public:
    static QColor ToQColor(COLORREF clr) { return QColor(GetRValue(clr), GetGValue(clr), GetBValue(clr)); }
    static COLORREF FromQColor(const QColor& color) {
        const QColor rgb = color.toRgb();
        return RGBColor(rgb.red(), rgb.green(), rgb.blue());
    }
};
