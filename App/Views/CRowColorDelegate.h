#pragma once
// Paints the rows of the category tree, the list and the search results in
// the colours of the options: text by kind (encrypted, item, anything else),
// background "ColorBackGround", and in the tree "ColorBgSel" behind the
// highlighted node. The colours come from the frame (TreeRowColors /
// ListRowColors), which reads the document's encrypted-object cache.
//
// List rows: the selected row keeps the style's selection colours; category
// rows are drawn in the frame's bold tree font, selected or not. The row's id
// is read from Qt::UserRole of column 0, so every column of a row matches.
//
// Tree nodes: the highlighted node is the drop target while a drag is over
// the tree (SetDropTarget, with the document's drag flag set), else the
// selected node; with no highlighted node the tree draws as it would without
// this delegate. A node's own font (bold categories) is kept.
//
// On a dark row background (a dark skin or dark colour options) each icon
// gets a light one-pixel halo: the small icons are drawn for light rows and
// their dark outlines would vanish.

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QAbstractItemView;

class CRowColorDelegate : public QStyledItemDelegate {
public:
    enum class Target { Tree, List };
    // A list row that a drag would drop into carries true under this role
    // (column 0) and is drawn as selected.
    static constexpr int kDropRowRole = Qt::UserRole + 10;

    explicit CRowColorDelegate(Target target, QObject* parent = nullptr);

    // Fills a pane (its rows and the empty area below them) with the colour,
    // also under a skin's style sheet.
    static void SetPaneBackground(QAbstractItemView* view, const QColor& color);

    Target GetTarget() const { return m_target; }
    // The tree's drop-target node while a drag is over it (invalid: none).
    void SetDropTarget(const QModelIndex& index);
    QModelIndex DropTarget() const { return m_dropTarget; }

    // The style option a row is painted with; the option comes in as the
    // view made it (widget, state).
    void InitRowOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
        initStyleOption(option, index);
    }

    // A list row's size follows its text, icon and font, not its colours: a
    // long list measures every row, so the colours are left out of that.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QModelIndex HighlightedNode(const QStyleOptionViewItem& option) const;
    void InitColors(QStyleOptionViewItem* option, const QModelIndex& index) const;
    static void SetBold(QStyleOptionViewItem* option);

    Target m_target;
    QPersistentModelIndex m_dropTarget;
    mutable bool m_bMeasuring = false;
};
