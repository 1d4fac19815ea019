#pragma once
// What the read-only and the edit field forms of the item view share: the
// client area (canvas) that holds the row controls, the two scroll bars with
// the forms' scroll rules, the layout pass run on every resize, and the item
// fonts and colours read from the document.
//
// A form builds its rows (FieldLayout) and controls, then calls InitDone();
// from then on every resize lays the rows out again. Scrolling moves the
// controls by the amount the bar moved, as the window scroll does.

#include "CFieldLayout.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class CViewItem;
class QScrollBar;

class CFieldFormBase : public QWidget {
public:
    CFieldFormBase(CViewItem* view, QWidget* parent);
    ~CFieldFormBase() override;

    QWidget* Canvas() const { return m_pCanvas; }
    QScrollBar* VBar() const { return m_pVBar; }
    QScrollBar* HBar() const { return m_pHBar; }
    int VPos() const { return m_nV; }
    int HPos() const { return m_nH; }
    const FieldLayout::Rows& LayoutRows() const { return m_rows; }
    const FieldLayout::Result& LastLayout() const { return m_result; }

    // One scroll request on a bar, as the bar's arrows, page areas, thumb and
    // ends send them.
    void ScrollRequest(bool vertical, FieldLayout::ScrollRequest request, int trackPos = 0);

    // The font of a Windows cell height: the largest pixel size whose line
    // is not taller than cellHeight, so a row of that height holds the text.
    static QFont CellFont(const QFont& font, int cellHeight);
    // The height of one line of text in the font, as edits stack their lines.
    static int LineHeight(const QFont& font);
    // Pixels per line that show every line of a text whole in a multi-line
    // box in the font: the box's line height, or its tallest line's (a
    // script the font lacks is drawn in a fallback font, whose lines can be
    // taller).
    static int TallestLine(const QString& text, const QFont& font);
    // The height of a text's first `lines` lines as a multi-line box of the
    // width (its viewport's, without margins; 0: every paragraph on one
    // line) wraps and stacks them; the whole text's when it has fewer lines.
    static int LinesHeight(const QString& text, const QFont& font, int width, int lines);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    virtual FieldLayout::Result ComputeLayout(const FieldLayout::Geometry& g) = 0;
    virtual void ApplyLayout(const FieldLayout::Result& r, bool first) = 0;

    // Reads the item's fonts, sizes and colours from the document.
    void LoadLook();
    void InitDone();
    void Relayout();
    // Palette for a row control: text colour on the item background.
    QPalette RowPalette(const QColor& text) const;
    // Palette for check boxes and radio buttons.
    QPalette ButtonPalette() const;

    CViewItem* m_pView;
    FieldLayout::Rows m_rows;
    FieldLayout::Result m_result;
    int m_nPlacement = FieldLayout::kLeft;
    int m_nLabelSize = 16;
    int m_nValueSize = 16;
    QFont m_labelFont;
    QFont m_valueFont;
    QFont m_hiddenFont;
    QColor m_clrBg;
    QColor m_clrLabel;
    QColor m_clrValue;

private:
    void OnBarAction(bool vertical, int action);
    void ScrollContent(int dx, int dy);

    QWidget* m_pCanvas;
    QScrollBar* m_pVBar;
    QScrollBar* m_pHBar;
    int m_nScrollBarWidth = 16;
    int m_nV = 0;
    int m_nH = 0;
    bool m_bInit = false;
    bool m_bInLayout = false;
    bool m_bFirstLayout = true;
    bool m_bInScroll = false;
};
