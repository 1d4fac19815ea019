#pragma once
// Dialog units to pixels, measured the way Windows measures a dialog font:
// the horizontal base unit is the average width of the 52 letters A-Z a-z,
// rounded ((width / 26 + 1) / 2); the vertical one is the font's height.
// A horizontal unit is a quarter of the base, a vertical one an eighth.
// MapDialogRect converts the four edges (not the size), so a rectangle's
// pixel width may differ from ToPixelsX(width) by one, exactly as there.

#include <QRect>

class QFont;

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    CDialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    int ToPixelsX(int du) const { return MulDiv(du, m_baseX, 4); }
    int ToPixelsY(int du) const { return MulDiv(du, m_baseY, 8); }
    QRect MapDialogRect(int x, int y, int cx, int cy) const;

    // a * b / c rounded half away from zero; c == 0 gives -1.
    static int MulDiv(int a, int b, int c);

private:
    int m_baseX;
    int m_baseY;
};
