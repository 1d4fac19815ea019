/*
 * Base widget of the item forms: a canvas child holds the row controls, and two scroll bars are
 * placed by hand. Relayout asks the derived form for a layout (ComputeLayout), applies it
 * (ApplyLayout), then shows the bars and sets their ranges. Bar actions and wheel turns become
 * FieldLayout scroll requests, whose pixel delta moves every canvas child. LoadLook reads fonts
 * and colours from the global document, and the static helpers measure text the way the multi-line
 * edits lay it out. Layout waits for InitDone, and the m_bInLayout and m_bInScroll flags stop
 * re-entry while bars and geometry change.
 */
#include "CFieldFormBase.h"

#include "AfxTypes.h"
#include "CQuorvaneDoc.h"
#include "CViewItem.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

QColor FromColorRef(COLORREF c) {
    // Takes the colour's red, green and blue; the result is opaque.
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

CFieldFormBase::CFieldFormBase(CViewItem* view, QWidget* parent) : QWidget(parent), m_pView(view) {
    m_pCanvas = new QWidget(this);
    m_pCanvas->setObjectName(QStringLiteral("FieldCanvas"));
    // Auto-fill makes the palette's Window colour paint the canvas background.
    m_pCanvas->setAutoFillBackground(true);
    m_pVBar = new QScrollBar(Qt::Vertical, this);
    m_pHBar = new QScrollBar(Qt::Horizontal, this);
    // Both bars stay hidden until Relayout decides they are needed.
    m_pVBar->hide();
    m_pHBar->hide();
    // The style's bar thickness is used both to reserve room and to size the bars.
    m_nScrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    connect(m_pVBar, &QScrollBar::actionTriggered, this, [this](int a) { OnBarAction(true, a); });
    connect(m_pHBar, &QScrollBar::actionTriggered, this, [this](int a) { OnBarAction(false, a); });
    LoadLook();
}

CFieldFormBase::~CFieldFormBase() = default;

QFont CFieldFormBase::CellFont(const QFont& font, int cellHeight) {
    QFont f(font);
    // Starts at cellHeight pixels and shrinks by one until LineHeight fits, never going below 1.
    // For a cell of 16 where a 16 px font measures 19, it tries 15, 14 and so on; a cellHeight of
    // 0 or less gives 1.
    int px = std::max(cellHeight, 1);
    f.setPixelSize(px);
    while (px > 1 && LineHeight(f) > cellHeight) {
        f.setPixelSize(--px);
    }
    return f;
}

int CFieldFormBase::LineHeight(const QFont& font) {
    // Multi-line edits stack text-layout lines with the font's leading,
    // which can be a pixel taller than the metrics' height.
    QTextLayout layout(QStringLiteral("Xg"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A line that failed to lay out counts 0, leaving the font metrics to decide.
    const qreal h = line.isValid() ? line.height() : 0;
    layout.endLayout();
    const QFontMetrics fm(font);
    // The tallest of the three measurements, so no kind of line is clipped.
    return std::max({fm.height(), fm.lineSpacing(), static_cast<int>(std::ceil(h))});
}

int CFieldFormBase::TallestLine(const QString& text, const QFont& font) {
    // Measured as the multi-line boxes lay their text out: a plain-text layout
    // of its own, every paragraph on one line.
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    // The layout is parented to doc, so it is destroyed with it.
    auto* layout = new QPlainTextDocumentLayout(&doc);
    doc.setDocumentLayout(layout);
    doc.setPlainText(text);
    // At least one plain line's height, even for an empty text.
    int tallest = LineHeight(font);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // With NoWrap each block is one line, and its bounding rect reflects any fallback font.
        tallest = std::max(tallest, static_cast<int>(std::ceil(layout->blockBoundingRect(block).height())));
    }
    return tallest;
}

int CFieldFormBase::LinesHeight(const QString& text, const QFont& font, int width, int lines) {
    // The box's paragraphs (a line break is "\n", "\r" or "\r\n"), each
    // laid out as the box lays out a paragraph: its lines stacked with their
    // leading, the paragraphs one under the other.
    QTextDocument doc;
    doc.setPlainText(text);
    QTextOption option;
    // A width of 0 means no wrapping and an INT_MAX line width.
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    qreal height = 0;
    for (QTextBlock block = doc.begin(); block.isValid() && lines > 0; block = block.next()) {
        QTextLayout layout(block.text(), font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && lines > 0; line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width > 0 ? width : qreal(INT_MAX));
            height += line.height();
            // A negative leading pulls lines closer together; it is rounded toward zero, so -1.5
            // takes off 1.
            if (line.leading() < 0) {
                height += std::ceil(line.leading());
            }
            --lines;
        }
        layout.endLayout();
    }
    return static_cast<int>(std::ceil(height));
}

void CFieldFormBase::LoadLook() {
    const CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    m_nPlacement = doc->m_nLabelPlacement;
    // A placement outside kLeft..kAbove falls back to kLeft.
    if (m_nPlacement < FieldLayout::kLeft || m_nPlacement > FieldLayout::kAbove) {
        m_nPlacement = FieldLayout::kLeft;
    }
    // Sizes are kept at 1 or more for CellFont.
    m_nLabelSize = std::max(doc->m_nLabelFontSize, 1);
    m_nValueSize = std::max(doc->m_nValueFontSize, 1);
    // Item font 0 is used for values, 1 for hidden values and 2 for labels.
    m_valueFont = CellFont(doc->m_itemFonts[0], m_nValueSize);
    m_hiddenFont = CellFont(doc->m_itemFonts[1], m_nValueSize);
    m_labelFont = CellFont(doc->m_itemFonts[2], m_nLabelSize);
    m_clrBg = FromColorRef(doc->m_clrItemBg);
    m_clrLabel = FromColorRef(doc->m_clrItemLabel);
    m_clrValue = FromColorRef(doc->m_clrItemValue);
    QPalette p = m_pCanvas->palette();
    p.setColor(QPalette::Window, m_clrBg);
    m_pCanvas->setPalette(p);
    // The item's own colours win over a skin's, and read-only values are
    // drawn as plain text (no frame, no padding), whatever the skin says.
    const QString sheet = QStringLiteral(
        "#FieldCanvas { background: %1; }"
        "QLabel#label32840 { color: %2; background: transparent; border: none; padding: 0px; margin: 0px; }"
        "QLineEdit#value32839, QPlainTextEdit#value32839 { color: %3; background: %1; border: none;"
        " padding: 0px; margin: 0px; }"
        // The choices and check boxes of the edit form stand on the item's
        // background too: their texts in the value colour, their indicators
        // as the skin draws them.
        "QRadioButton#radio32837, QCheckBox#check32835 { color: %3; }"
        "");
    // %1 is the background, %2 the label colour and %3 the value colour, each as #rrggbb.
    m_pCanvas->setStyleSheet(sheet.arg(m_clrBg.name(), m_clrLabel.name(), m_clrValue.name()));
}

QPalette CFieldFormBase::RowPalette(const QColor& text) const {
    // Every background role takes the item background and every text role the given colour.
    QPalette p = m_pCanvas->palette();
    p.setColor(QPalette::Window, m_clrBg);
    p.setColor(QPalette::Base, m_clrBg);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Button, m_clrBg);
    return p;
}

QPalette CFieldFormBase::ButtonPalette() const {
    // The indicator keeps the style's own colours, so it shows on any
    // background; only the text takes the value colour.
    QPalette p = QApplication::palette();
    // Built from the application palette rather than the canvas one, so the indicator keeps the
    // style's colours.
    p.setColor(QPalette::WindowText, m_clrValue);
    p.setColor(QPalette::ButtonText, m_clrValue);
    return p;
}

void CFieldFormBase::InitDone() {
    // Until this runs, Relayout returns at once, because the rows are not yet built.
    m_bInit = true;
    Relayout();
}

void CFieldFormBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void CFieldFormBase::Relayout() {
    // m_bInLayout stops the resize events raised by the geometry changes below from starting a
    // nested layout.
    if (!m_bInit || m_bInLayout) {
        return;
    }
    m_bInLayout = true;
    const int sbw = m_nScrollBarWidth;
    // A second pass runs only when clamping moved the scroll position. The bar visibility set in
    // the first pass feeds the second pass's cx, cy and hasVScroll.
    for (int pass = 0; pass < 2; ++pass) {
        FieldLayout::Geometry g;
        g.placement = m_nPlacement;
        g.cx = width() - (m_pVBar->isVisibleTo(this) ? sbw : 0);
        g.cy = height() - (m_pHBar->isVisibleTo(this) ? sbw : 0);
        g.hasVScroll = m_pVBar->isVisibleTo(this);
        g.scrollBarWidth = sbw;
        // 15 is used when there is no view.
        g.labelWidth = m_pView != nullptr ? m_pView->m_nLabelWidth : 15;
        g.h = m_nH;
        g.v = m_nV;
        g.labelSize = m_nLabelSize;
        g.valueSize = m_nValueSize;
        // Pictures are resized when there is no document.
        g.picResize = g_pDoc == nullptr || g_pDoc->m_bPicResize;
        m_result = ComputeLayout(g);
        ApplyLayout(m_result, m_bFirstLayout);
        // A bar shows when its page is smaller than its range.
        m_pVBar->setVisible(m_result.vPage > 0 && m_result.vPage <= m_result.vMax);
        m_pHBar->setVisible(m_result.hPage > 0 && m_result.hPage <= m_result.hMax);
        // The limit is max - page + 1. With vMax 500 and page 400 it is 101, so an offset of 150
        // left after the window grew becomes 101 and the rows are laid out again.
        const int nv = std::clamp(m_nV, 0, FieldLayout::ScrollLimit({m_result.vMax, m_result.vPage, 0}));
        const int nh = std::clamp(m_nH, 0, FieldLayout::ScrollLimit({m_result.hMax, m_result.hPage, 0}));
        if (nv == m_nV && nh == m_nH) {
            break;
        }
        // The window grew past the end: lay out again at the bar's position.
        m_nV = nv;
        m_nH = nh;
    }
    const bool v = m_pVBar->isVisibleTo(this);
    const bool h = m_pHBar->isVisibleTo(this);
    const int cw = std::max(width() - (v ? sbw : 0), 0);
    const int ch = std::max(height() - (h ? sbw : 0), 0);
    m_pCanvas->setGeometry(0, 0, cw, ch);
    // OnBarAction ignores bar actions while this flag is set.
    m_bInScroll = true;
    m_pVBar->setGeometry(cw, 0, sbw, ch);
    m_pVBar->setRange(0, FieldLayout::ScrollLimit({m_result.vMax, m_result.vPage, 0}));
    m_pVBar->setPageStep(std::max(m_result.vPage, 1));
    m_pVBar->setSingleStep(20);
    m_pVBar->setValue(m_nV);
    m_pHBar->setGeometry(0, ch, cw, sbw);
    m_pHBar->setRange(0, FieldLayout::ScrollLimit({m_result.hMax, m_result.hPage, 0}));
    m_pHBar->setPageStep(std::max(m_result.hPage, 1));
    m_pHBar->setSingleStep(20);
    m_pHBar->setValue(m_nH);
    m_bInScroll = false;
    if (g_pDoc != nullptr && g_pDoc->m_bFrameSizing) {
        // The frame-sizing flag is cleared once a layout has finished.
        g_pDoc->m_bFrameSizing = false;
    }
    // Only the first layout passes true to ApplyLayout.
    m_bFirstLayout = false;
    m_bInLayout = false;
    m_pCanvas->update();
}

void CFieldFormBase::OnBarAction(bool vertical, int action) {
    if (m_bInScroll) {
        return;
    }
    QScrollBar* bar = vertical ? m_pVBar : m_pHBar;
    using R = FieldLayout::ScrollRequest;
    R request;
    // Other slider actions are ignored; the slider position matters only for ThumbTrack.
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        request = R::LineUp;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        request = R::LineDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        request = R::PageUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        request = R::PageDown;
        break;
    case QAbstractSlider::SliderToMinimum:
        request = R::Top;
        break;
    case QAbstractSlider::SliderToMaximum:
        request = R::Bottom;
        break;
    case QAbstractSlider::SliderMove:
        request = R::ThumbTrack;
        break;
    default:
        return;
    }
    ScrollRequest(vertical, request, bar->sliderPosition());
}

void CFieldFormBase::ScrollRequest(bool vertical, FieldLayout::ScrollRequest request, int trackPos) {
    QScrollBar* bar = vertical ? m_pVBar : m_pHBar;
    // The axis's scroll offset, updated in place.
    int& pos = vertical ? m_nV : m_nH;
    const FieldLayout::ScrollState s{vertical ? m_result.vMax : m_result.hMax,
                                     vertical ? m_result.vPage : m_result.hPage, pos};
    const FieldLayout::ScrollStep step = FieldLayout::Scroll(request, s, trackPos);
    // A positive delta moves the controls down. At pos 30, LineUp gives pos 10 and delta 20, so
    // every control moves 20 px down.
    if (step.moves) {
        pos = step.pos;
        if (step.delta != 0) {
            ScrollContent(vertical ? 0 : step.delta, vertical ? step.delta : 0);
        }
    }
    m_bInScroll = true;
    // Both the slider and the value are set, even when nothing moved, so a dragged thumb snaps
    // back to the accepted position.
    bar->setSliderPosition(pos);
    bar->setValue(pos);
    m_bInScroll = false;
}

void CFieldFormBase::ScrollContent(int dx, int dy) {
    // Only direct children move; their own children move with them.
    for (QWidget* w : m_pCanvas->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->move(w->pos() + QPoint(dx, dy));
    }
    m_pCanvas->update();
}

void CFieldFormBase::wheelEvent(QWheelEvent* event) {
    if (m_pVBar->isVisible()) {
        // One notch is 120 units, and integer division drops partial turns. 240 gives two LineUp
        // requests, 40 px in all, while 60 gives none.
        const int steps = event->angleDelta().y() / 120;
        for (int i = 0; i < std::abs(steps); ++i) {
            ScrollRequest(true, steps > 0 ? FieldLayout::ScrollRequest::LineUp
                                          : FieldLayout::ScrollRequest::LineDown);
        }
        event->accept();
        return;
    }
    // Without a vertical bar the event goes to QWidget's default handling.
    QWidget::wheelEvent(event);
}
