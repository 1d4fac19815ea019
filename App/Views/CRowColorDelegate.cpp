#include "CRowColorDelegate.h"

#include "CMainFrame.h"
#include "CQuorvaneDoc.h"
#include "DataLib.h"

#include "CColorRef.h"

#include <QAbstractItemView>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmap>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

int RowId(const QModelIndex& index) {
    return index.sibling(index.row(), 0).data(Qt::UserRole).toInt();
}

// Root (0) and search nodes (from 100000, below any record id) are kind 0.
int RowKind(int id) {
    return DataLib::getIdType(id);
}

void SetAllGroups(QPalette& p, QPalette::ColorRole role, const QColor& c) {
    if (c.isValid()) {
        p.setColor(role, c);
    }
}

// The icon over a light halo one pixel wide around its opaque pixels, so
// that its dark outline shows on a dark background. Kept per icon and size.
QIcon HaloIcon(const QIcon& icon, const QSize& size) {
    static QHash<QString, QIcon> cache;
    const QString key = QStringLiteral("%1/%2x%3").arg(icon.cacheKey()).arg(size.width()).arg(size.height());
    if (auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    const QImage img = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage out(img.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            int alpha = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (img.valid(x + dx, y + dy)) {
                        alpha = std::max(alpha, qAlpha(img.pixel(x + dx, y + dy)));
                    }
                }
            }
            out.setPixel(x, y, qRgba(236, 238, 240, alpha * 7 / 8));
        }
    }
    QPainter p(&out);
    p.drawImage(0, 0, img);
    p.end();
    QIcon halo(QPixmap::fromImage(out));
    cache.insert(key, halo);
    return halo;
}

} // namespace

CRowColorDelegate::CRowColorDelegate(Target target, QObject* parent)
    : QStyledItemDelegate(parent), m_target(target) {}

void CRowColorDelegate::SetPaneBackground(QAbstractItemView* view, const QColor& color) {
    // A skin's style sheet keeps the palette it found when it polished the
    // view and its viewport, and puts that one back when it polishes them
    // again (a skin change): the colour goes in between an unpolish and a
    // polish, so the sheet keeps the new one.
    QWidget* const widgets[2] = {view, view->viewport()};
    for (QWidget* w : widgets) {
        w->style()->unpolish(w);
    }
    // Both get the colour: a sheet that goes away (no skin any more) leaves
    // the viewport a palette of its own, with the sheet's colour in it, that
    // would no longer follow the view's.
    for (QWidget* w : widgets) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, color);
        w->setPalette(p);
    }
    for (QWidget* w : widgets) {
        w->style()->polish(w);
    }
    view->viewport()->update();
}

void CRowColorDelegate::SetDropTarget(const QModelIndex& index) {
    const QModelIndex old = m_dropTarget;
    m_dropTarget = index.isValid() ? index.sibling(index.row(), 0) : QModelIndex();
    if (auto* view = qobject_cast<QAbstractItemView*>(parent()); view != nullptr && old != m_dropTarget) {
        view->viewport()->update();
    }
}

QModelIndex CRowColorDelegate::HighlightedNode(const QStyleOptionViewItem& option) const {
    if (g_pDoc != nullptr && g_pDoc->m_bDragFromTree && m_dropTarget.isValid()) {
        return m_dropTarget;
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view == nullptr || view->selectionModel() == nullptr) {
        return {};
    }
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first().sibling(selected.first().row(), 0);
}

QSize CRowColorDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (m_target != Target::List) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    const QScopedValueRollback<bool> measuring(m_bMeasuring, true);
    return QStyledItemDelegate::sizeHint(option, index);
}

void CRowColorDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (g_pMainFrame == nullptr || !index.isValid()) {
        return;
    }
    if (m_bMeasuring) {
        // Only the font of the row (the selected row's answer carries no colours).
        const int id = RowId(index);
        if (g_pMainFrame->ListRowColors(id, RowKind(id), true).bold) {
            SetBold(option);
        }
        return;
    }
    InitColors(option, index);
    if (option->icon.isNull() || g_pDoc == nullptr || (option->state & QStyle::State_Selected) != 0) {
        return;
    }
    const QColor background = option->backgroundBrush.style() == Qt::SolidPattern
                                  ? option->backgroundBrush.color()
                                  : CColorRef::ToQColor(g_pDoc->ShownColor(&COptions::m_clrBackGround));
    if (background.lightness() < 128) {
        const QSize size = option->decorationSize.isEmpty() ? QSize(16, 16) : option->decorationSize;
        option->icon = HaloIcon(option->icon, size);
    }
}

void CRowColorDelegate::SetBold(QStyleOptionViewItem* option) {
    QFont bold = g_pMainFrame->m_fontTreeBold;
    if (!bold.bold()) { // the tree has not made it yet
        bold = option->font;
        bold.setWeight(QFont::Bold);
    }
    option->font = bold;
    option->fontMetrics = QFontMetrics(bold);
}

void CRowColorDelegate::InitColors(QStyleOptionViewItem* option, const QModelIndex& index) const {
    const int id = RowId(index);
    const int kind = RowKind(id);

    if (m_target == Target::List) {
        if (index.sibling(index.row(), 0).data(kDropRowRole).toBool()) {
            option->state |= QStyle::State_Selected;
        }
        const bool selected = (option->state & QStyle::State_Selected) != 0;
        const CMainFrame::RowColors c = g_pMainFrame->ListRowColors(id, kind, selected);
        if (c.bold) {
            SetBold(option);
        }
        SetAllGroups(option->palette, QPalette::Text, c.text);
        if (c.background.isValid()) {
            option->backgroundBrush = c.background;
        }
        return;
    }

    // With nothing highlighted (at start-up the root is current before
    // anything is selected) the nodes still take the option colours: drawing
    // them in the style's defaults until the next click or resize repaints
    // them would show two colour sets at once.
    const QModelIndex highlighted = HighlightedNode(*option);
    const QModelIndex node = index.sibling(index.row(), 0);
    const bool isHighlighted = highlighted.isValid() && node == highlighted;
    const CMainFrame::RowColors c = g_pMainFrame->TreeRowColors(id, kind, isHighlighted);
    if (!c.text.isValid() || !c.background.isValid()) {
        return;
    }
    // The style paints a selected node in Highlight / HighlightedText: those
    // take the same colours, so only the highlighted node shows "ColorBgSel"
    // (also while a drag highlights another node than the selected one).
    SetAllGroups(option->palette, QPalette::Text, c.text);
    SetAllGroups(option->palette, QPalette::HighlightedText, c.text);
    SetAllGroups(option->palette, QPalette::Highlight, c.background);
    option->backgroundBrush = c.background;
}
