/*
 * Shows a self-deleting popup colour picker: a grid of named swatches, with an optional default
 * cell above it and an optional custom cell below it that opens a colour dialog. The constructor
 * marks the cell matching the incoming colour, places the window beside the anchor, shows it and
 * takes focus. Hovering or the arrow keys move the current cell through ChangeCurrent, which emits
 * selChange with a preview. Accepting or cancelling always ends in End, which emits exactly one of
 * selEndOk or selEndCancel and then schedules deletion; m_bEnded and m_bInColourDialog stop that
 * from happening twice or while the dialog runs.
 */
#include "CColorPopupWnd.h"

#include "CColorRef.h"
#include "CModalRunner.h"
#include "CSkinDispatch.h"

#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

namespace {
// Only the low three bytes of a colour are a colour; the top byte may carry
// a caller's marker and must never travel on.
constexpr COLORREF Plain(COLORREF c) {
    return c & 0x00FFFFFFu;
}
} // namespace

// Grid order is row-major: entry i is drawn at row i / kColumns and column i % kColumns, and its
// name becomes that cell's tooltip.
const CColorPopupWnd::NamedColour CColorPopupWnd::kPopupColors[kColourCount] = {
    {RGBColor(0, 0, 0), "Black"},
    {RGBColor(165, 42, 0), "Brown"},
    {RGBColor(0, 64, 64), "Dark Olive Green"},
    {RGBColor(0, 85, 0), "Dark Green"},
    {RGBColor(0, 0, 94), "Dark Teal"},
    {RGBColor(0, 0, 139), "Dark Blue"},
    {RGBColor(75, 0, 130), "Indigo"},
    {RGBColor(40, 40, 40), "Gray-80%"},
    {RGBColor(139, 0, 0), "Dark Red"},
    {RGBColor(255, 104, 32), "Orange"},
    {RGBColor(139, 139, 0), "Dark Yellow"},
    {RGBColor(0, 147, 0), "Green"},
    {RGBColor(56, 142, 142), "Teal"},
    {RGBColor(0, 0, 255), "Blue"},
    {RGBColor(123, 123, 192), "Blue-Gray"},
    {RGBColor(102, 102, 102), "Gray-50%"},
    {RGBColor(255, 0, 0), "Red"},
    {RGBColor(255, 173, 91), "Light Orange"},
    {RGBColor(50, 205, 50), "Lime"},
    {RGBColor(60, 179, 113), "Sea Green"},
    {RGBColor(127, 255, 212), "Aqua"},
    {RGBColor(125, 158, 192), "Light Blue"},
    {RGBColor(128, 0, 128), "Violet"},
    {RGBColor(127, 127, 127), "Gray-40%"},
    {RGBColor(255, 192, 203), "Pink"},
    {RGBColor(255, 215, 0), "Gold"},
    {RGBColor(255, 255, 0), "Yellow"},
    {RGBColor(0, 255, 0), "Bright Green"},
    {RGBColor(64, 224, 208), "Turquoise"},
    {RGBColor(192, 255, 255), "Skyblue"},
    {RGBColor(72, 0, 72), "Plum"},
    {RGBColor(192, 192, 192), "Gray-25%"},
    {RGBColor(255, 228, 225), "Rose"},
    {RGBColor(210, 180, 140), "Tan"},
    {RGBColor(255, 255, 224), "Light Yellow"},
    {RGBColor(152, 251, 152), "Pale Green "},
    {RGBColor(175, 238, 238), "Pale Turquoise"},
    {RGBColor(104, 131, 139), "Pale Blue"},
    {RGBColor(230, 230, 250), "Lavender"},
    {RGBColor(255, 255, 255), "White"},
};

CColorPopupWnd::CColorPopupWnd(const QRect& anchor, COLORREF colour, COLORREF defaultColour, QWidget* owner,
                               const QString& defaultText, const QString& customText)
    : QWidget(owner, Qt::Popup), m_strDefaultText(defaultText), m_strCustomText(customText),
      m_initialColour(Plain(colour)), m_colour(Plain(colour)), m_defaultColour(Plain(defaultColour)) {
    setObjectName(QStringLiteral("CColorPopupWnd"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    // The default cell takes precedence over a grid swatch of equal colour; failing that, the
    // first equal swatch in table order is marked, and a colour found nowhere marks the custom
    // cell when there is one.
    if (HasDefaultCell() && m_colour == m_defaultColour) {
        m_nChosen = kDefaultCell;
    } else {
        for (int i = 0; i < kColourCount; ++i) {
            if (kPopupColors[i].colour == m_colour) {
                m_nChosen = i;
                break;
            }
        }
        if (m_nChosen == kNoCell && HasCustomCell()) {
            m_nChosen = kCustomCell;
        }
    }

    Layout(anchor);
    // Switching to another application cancels the popup, but not while the colour dialog is up,
    // because the popup is hidden then and End decides the outcome.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && !m_bInColourDialog) {
            Cancel();
        }
    });
    if (g_pSkin != nullptr) {
        g_pSkin->SkinWindow(this, 1);
    }
    show();
    // Focus is needed for keyPressEvent to receive the arrow, Enter and Escape keys.
    setFocus();
}

CColorPopupWnd::~CColorPopupWnd() = default;

void CColorPopupWnd::Layout(const QRect& anchor) {
    // The grid sets the minimum size, and the label cells may widen it to fit the longer of their
    // two texts.
    int width = kColumns * kCellSize + 2 * kMargin;
    int height = kRows * kCellSize + 2 * kMargin;
    if (HasDefaultCell() || HasCustomCell()) {
        const QFontMetrics fm(font());
        const int textWidth =
            std::max(fm.horizontalAdvance(m_strDefaultText), fm.horizontalAdvance(m_strCustomText)) +
            2 * kMargin;
        const int textHeight = fm.height() + 4 * kMargin + 2;
        if (HasDefaultCell()) {
            width = std::max(width, textWidth);
            m_rcDefault = QRect(kMargin, kMargin, width - 2 * kMargin, kMargin + textHeight);
            height += m_rcDefault.height() + 2 * kMargin;
            // Pushes the grid below the default cell; CellRect and CellAt both read this offset.
            m_nGridTop = kMargin + m_rcDefault.height() + kMargin;
        }
        if (HasCustomCell()) {
            width = std::max(width, textWidth);
            // The bottom cell sits under the grid, clear of the window's edge.
            m_rcCustom = QRect(kMargin, height, width - 2 * kMargin, kMargin + textHeight);
            height += m_rcCustom.height() + 2 * kMargin;
        }
    }

    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    int x = anchor.left();
    int y = anchor.top() + anchor.height();
    // Opens below the anchor unless that overflows the bottom of the work area. For example, with
    // an anchor top of 900 and height of 20, a popup height of 200 and an area bottom of 1080, 920
    // + 200 > 1080, so y becomes 700.
    if (y + height > area.top() + area.height()) {
        y = anchor.top() - height; // no room below: open above the button
    }
    if (x + width > area.left() + area.width()) {
        x = area.left() + area.width() - width;
    }
    // These final clamps keep the top-left corner on the screen even when the popup is larger than
    // the area.
    x = std::max(x, area.left());
    y = std::max(y, area.top());
    setGeometry(x, y, width, height); // the client area: a popup has no frame
}

QRect CColorPopupWnd::CellRect(int cell) const {
    if (cell == kDefaultCell) {
        return m_rcDefault;
    }
    if (cell == kCustomCell) {
        return m_rcCustom;
    }
    // Any other negative value, such as kNoCell, and any index past the table get an empty
    // rectangle, which DrawCell skips.
    if (cell < 0 || cell >= kColourCount) {
        return {};
    }
    return QRect((cell % kColumns) * kCellSize + kMargin, (cell / kColumns) * kCellSize + m_nGridTop,
                 kCellSize, kCellSize);
}

int CColorPopupWnd::CellAt(const QPoint& pos) const {
    if (HasCustomCell() && m_rcCustom.contains(pos)) {
        return kCustomCell;
    }
    if (HasDefaultCell() && m_rcDefault.contains(pos)) {
        return kDefaultCell;
    }
    const int dx = pos.x() - kMargin;
    const int dy = pos.y() - m_nGridTop;
    // Negative offsets are rejected before dividing because integer division rounds toward zero,
    // so dx = -3 would otherwise land in column 0.
    if (dx < 0 || dy < 0) {
        return kNoCell;
    }
    const int col = dx / kCellSize;
    const int row = dy / kCellSize;
    if (col >= kColumns || row >= kRows) {
        return kNoCell;
    }
    const int cell = row * kColumns + col;
    return cell < kColourCount ? cell : kNoCell;
}

int CColorPopupWnd::NextCell(int from, int key) const {
    const bool def = HasDefaultCell();
    const bool cust = HasCustomCell();
    // Where a move leaves the grid: towards the bottom or towards the top.
    const int pastEnd = cust ? kCustomCell : def ? kDefaultCell : 0;
    const int beforeStart = def ? kDefaultCell : cust ? kCustomCell : LastCell();
    // Any position outside the grid, including the gaps of a short last row, maps to pastEnd.
    const auto cellAt = [&](int r, int c) {
        return (r >= 0 && c >= 0 && c < kColumns && r * kColumns + c < kColourCount) ? r * kColumns + c
                                                                                     : pastEnd;
    };
    if (from == kDefaultCell) {
        switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Right:
            return 0;
        case Qt::Key_Up:
        case Qt::Key_Left:
            return cust ? kCustomCell : LastCell();
        default:
            return from;
        }
    }
    if (from == kCustomCell) {
        switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Right:
            return def ? kDefaultCell : 0;
        case Qt::Key_Up:
        case Qt::Key_Left:
            return LastCell();
        default:
            return from;
        }
    }
    // Other negative values, such as kNoCell, become row and column -1.
    const int r = from >= 0 ? from / kColumns : -1;
    const int c = from >= 0 ? from % kColumns : -1;
    switch (key) {
    case Qt::Key_Down:
        return cellAt(r + 1, c);
    case Qt::Key_Up:
        return r > 0 ? cellAt(r - 1, c) : beforeStart;
    case Qt::Key_Right:
        // Right from the last column wraps to the start of the next row, and Left from column 0
        // wraps to the end of the previous row.
        return c == kColumns - 1 ? cellAt(r + 1, 0) : cellAt(r, c + 1);
    case Qt::Key_Left:
        if (c > 0) {
            return cellAt(r, c - 1);
        }
        return (c == 0 && r > 0) ? cellAt(r - 1, kColumns - 1) : beforeStart;
    default:
        return from;
    }
}

void CColorPopupWnd::ChangeCurrent(int cell) {
    // Moving again over the same cell emits nothing, and nothing changes once the popup has ended.
    if (m_bEnded || cell == m_nCurrent) {
        return;
    }
    const int old = m_nCurrent;
    m_nCurrent = cell;
    update(CellRect(old).adjusted(-1, -1, 1, 1));
    update(CellRect(cell).adjusted(-1, -1, 1, 1));
    // The custom cell leaves m_colour as it was and reports the initial colour, so a listener
    // previews the starting colour while that cell is current.
    COLORREF report = m_initialColour;
    if (cell >= 0) {
        m_colour = kPopupColors[cell].colour;
        report = m_colour;
    } else if (cell == kDefaultCell) {
        m_colour = m_defaultColour;
        report = m_colour;
    }
    emit selChange(report);
}

void CColorPopupWnd::Accept() {
    End(true);
}

void CColorPopupWnd::Cancel() {
    End(false);
}

void CColorPopupWnd::End(bool accept) {
    if (m_bEnded || m_bInColourDialog) {
        return;
    }
    if (accept && m_nCurrent == kCustomCell) {
        // The colour dialog is modal: take the popup off the screen (and its
        // grab with it) while the dialog runs.
        m_bInColourDialog = true;
        hide();
        // The dialog opens on the colour the popup started with, not on the one last hovered.
        QColorDialog dlg(CColorRef::ToQColor(m_initialColour), parentWidget());
        dlg.setObjectName(QStringLiteral("QColorDialog"));
        // Qt's own dialog, which the auto-lock can close (a native one it
        // could not).
        dlg.setOption(QColorDialog::DontUseNativeDialog, true);
        const bool ok = CModalRunner::Run(&dlg) == QDialog::Accepted;
        m_bInColourDialog = false;
        if (ok) {
            m_colour = CColorRef::FromQColor(dlg.currentColor());
        } else {
            // A rejected dialog turns the acceptance into a cancellation, which restores the
            // initial colour below.
            accept = false;
        }
    }
    // From here on, End, ChangeCurrent and the cancel paths all do nothing.
    m_bEnded = true;
    if (!accept) {
        m_colour = m_initialColour;
    }
    const COLORREF colour = Plain(m_colour);
    if (accept) {
        emit selEndOk(colour);
    } else {
        emit selEndCancel(colour);
    }
    hide();
    // The widget deletes itself once control returns to the event loop, so whoever holds it must
    // drop the pointer on either end signal.
    deleteLater();
}

void CColorPopupWnd::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking is on, so plain hovering moves the current cell; moving over a margin keeps
    // the previous cell.
    const int cell = CellAt(event->position().toPoint());
    if (cell != kNoCell) {
        ChangeCurrent(cell);
    }
}

void CColorPopupWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A release inside the popup accepts whichever cell is current, even over a margin between
    // cells, and a release outside cancels.
    if (rect().contains(event->position().toPoint())) {
        Accept();
    } else {
        Cancel();
    }
}

void CColorPopupWnd::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Right:
        ChangeCurrent(NextCell(m_nCurrent, event->key()));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Accept();
        return;
    case Qt::Key_Escape:
        Cancel();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CColorPopupWnd::closeEvent(QCloseEvent* event) {
    // Qt closes a popup on a click outside it: that is a cancellation.
    if (!m_bEnded && !m_bInColourDialog) {
        Cancel();
    }
    QWidget::closeEvent(event);
}

bool CColorPopupWnd::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int cell = CellAt(help->pos());
        // Only grid swatches have names. Passing the cell rectangle makes Qt hide the tip once the
        // pointer leaves that swatch, and the event is consumed either way.
        if (cell >= 0) {
            QToolTip::showText(help->globalPos(), QString::fromLatin1(kPopupColors[cell].name), this,
                               CellRect(cell));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

namespace {
void DrawEdge(QPainter& p, const QRect& r, bool raised, const QPalette& pal) {
    // Raised puts the light colour on the top and left lines and the dark colour on the bottom and
    // right; sunken swaps them.
    const QColor tl = raised ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
    const QColor br = raised ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
    p.setPen(tl);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(br);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void DrawSwatch(QPainter& p, const QRect& r, COLORREF colour, const QPalette& pal) {
    p.setPen(pal.color(QPalette::Dark));
    p.setBrush(CColorRef::ToQColor(colour));
    // The rectangle is shrunk by one because an outlined drawRect reaches one pixel past the right
    // and bottom edges. Clearing the brush afterwards keeps later outlines hollow.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setBrush(Qt::NoBrush);
}
} // namespace

void CColorPopupWnd::DrawCell(QPainter& p, int cell) const {
    const QPalette& pal = palette();
    const QRect r = CellRect(cell);
    if (r.isEmpty()) {
        return;
    }
    const bool current = cell == m_nCurrent;
    const bool chosen = cell == m_nChosen;
    const QColor face = pal.color(QPalette::Button);
    if (cell == kCustomCell) {
        p.fillRect(r, face);
        p.setPen(pal.color(QPalette::Dark));
        // A dark line with a light line beneath it etches a separator between the grid and the
        // custom cell, inset from both sides.
        p.drawLine(r.left() + 2 * kMargin, r.top(), r.right() - 2 * kMargin, r.top());
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.left() + 2 * kMargin, r.top() + 1, r.right() - 2 * kMargin, r.top() + 1);
        const QRect body = r.adjusted(1, 2 * kMargin + 1, -1, -1);
        // Here the marked-but-not-current state shows as a lighter fill, instead of the pattern
        // and sunken edge the other cells use.
        p.fillRect(body, chosen && !current ? pal.color(QPalette::Midlight) : face);
        if (current) {
            DrawEdge(p, body, true, pal);
        }
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, m_strCustomText);
        return;
    }
    p.fillRect(r, face);
    // A cell that is both current and marked shows only the raised edge.
    if (chosen && !current) {
        p.fillRect(r, QBrush(pal.color(QPalette::Light), Qt::Dense4Pattern));
    }
    if (current) {
        DrawEdge(p, r, true, pal);
    } else if (chosen) {
        DrawEdge(p, r, false, pal);
    }
    const int inset = kMargin + 1;
    if (cell == kDefaultCell) {
        p.setPen(pal.color(QPalette::Dark));
        p.drawRect(QRect(QPoint(r.left() + 3, r.top() + 2), QPoint(r.right() - 3, r.bottom() - 3)));
        // The default cell's swatch is one grid cell wide at its left end, no taller than the cell
        // allows, and inset like the grid swatches.
        const QRect swatch(r.left() + 3, r.top() + 2, kCellSize, std::min(kCellSize, r.height() - 4));
        DrawSwatch(p, swatch.adjusted(inset, inset, -inset, -inset), m_defaultColour, pal);
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, m_strDefaultText);
        return;
    }
    DrawSwatch(p, r.adjusted(inset, inset, -inset, -inset), kPopupColors[cell].colour, pal);
}

void CColorPopupWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    if (HasDefaultCell()) {
        DrawCell(p, kDefaultCell);
    }
    for (int i = 0; i < kColourCount; ++i) {
        DrawCell(p, i);
    }
    if (HasCustomCell()) {
        DrawCell(p, kCustomCell);
    }
    // The outer raised border is drawn last so that no cell paints over it.
    DrawEdge(p, rect().adjusted(0, 0, -1, -1), true, palette());
}
