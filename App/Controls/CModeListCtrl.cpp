#include "CModeListCtrl.h"

#include "CListModel.h"
#include "CRowColorDelegate.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <memory>

namespace {
// The icon view lays a long list out a hundred rows at a time, so that its
// first rows show at once. Until the last step its contents cover only the
// rows laid out so far: a scroll bar can come with one step and go with the
// first step of the next layout, and each time the viewport changes in the
// direction the rows flow, the view starts again from the first row; a list
// at the edge of needing a scroll bar would do so for ever (its later rows
// never shown, the program never idle). After the first such resize the
// view lays all rows out in one pass, until it is given new rows.
class CBatchedListView : public QListView {
public:
    using QListView::QListView;

    void LayOutInSteps() { setLayoutMode(QListView::Batched); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        const QSize delta = event->size() - event->oldSize();
        if ((flow() == QListView::TopToBottom ? delta.height() : delta.width()) != 0) {
            setLayoutMode(QListView::SinglePass);
        }
        QListView::resizeEvent(event);
    }
};
} // namespace

CModeListCtrl::CModeListCtrl(QWidget* parent) : QWidget(parent) {
    m_pModel = new CListModel(this);
    m_pSelection = new QItemSelectionModel(m_pModel, this);
    m_pDetails = new QTreeView(this);
    m_pDetails->setObjectName(QStringLiteral("details"));
    m_pDetails->setRootIsDecorated(false);
    m_pDetails->setItemsExpandable(false);
    m_pDetails->setUniformRowHeights(true);
    m_pDetails->setAllColumnsShowFocus(true); // full-row selection
    m_pIcons = new CBatchedListView(this);
    m_pIcons->setObjectName(QStringLiteral("icons"));
    // Rows are laid out a hundred at a time between events: a long list
    // shows its first rows at once instead of after measuring every row.
    static_cast<CBatchedListView*>(m_pIcons)->LayOutInSteps();
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(m_pDetails), static_cast<QAbstractItemView*>(m_pIcons)}) {
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setContextMenuPolicy(Qt::DefaultContextMenu);
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        connect(v, &QAbstractItemView::activated, this, [this](const QModelIndex& idx) {
            if (onActivated) {
                onActivated(idx.row());
            }
        });
    }
    m_pStack = new QStackedLayout(this);
    m_pStack->setContentsMargins(0, 0, 0, 0);
    m_pStack->addWidget(m_pDetails);
    m_pStack->addWidget(m_pIcons);
    connect(m_pSelection, &QItemSelectionModel::selectionChanged, this, [this] {
        if (onSelectionChanged) {
            onSelectionChanged(SelectedRow());
        }
    });
    setFocusProxy(m_pDetails);
    SetMode(1);
}

QStandardItemModel* CModeListCtrl::Model() const {
    return m_pModel;
}

QAbstractItemView* CModeListCtrl::CurrentView() const {
    return m_nMode == 1 ? static_cast<QAbstractItemView*>(m_pDetails)
                        : static_cast<QAbstractItemView*>(m_pIcons);
}

void CModeListCtrl::SetMode(int mode) {
    mode = ((mode % 4) + 4) % 4;
    const bool hadFocus = CurrentView()->hasFocus();
    m_nMode = mode;
    switch (mode) {
    case 0: // large icons: icons over their names, in rows
        m_pIcons->setViewMode(QListView::IconMode);
        m_pIcons->setIconSize(QSize(32, 32));
        m_pIcons->setFlow(QListView::LeftToRight);
        m_pIcons->setGridSize(QSize(76, 64));
        m_pIcons->setWordWrap(true);
        break;
    case 2: // small icons: names beside icons, in rows
        m_pIcons->setViewMode(QListView::ListMode);
        m_pIcons->setIconSize(QSize(16, 16));
        m_pIcons->setFlow(QListView::LeftToRight);
        m_pIcons->setGridSize(QSize(160, 20));
        m_pIcons->setWordWrap(false);
        break;
    case 3: // list: names beside icons, in columns
        m_pIcons->setViewMode(QListView::ListMode);
        m_pIcons->setIconSize(QSize(16, 16));
        m_pIcons->setFlow(QListView::TopToBottom);
        m_pIcons->setGridSize(QSize());
        m_pIcons->setWordWrap(false);
        break;
    default:
        break;
    }
    m_pIcons->setWrapping(mode != 1);
    m_pIcons->setResizeMode(QListView::Adjust);
    m_pIcons->setMovement(QListView::Static);
    Follow(m_pIcons, mode != 1);
    // The details view forgets its column widths with the model: they come
    // back as they were, or fitted to rows that came meanwhile.
    if (mode != 1 && m_pDetails->model() == m_pModel) {
        m_columnWidths.clear();
        for (int c = 0; c < m_pModel->columnCount(); ++c) {
            m_columnWidths.push_back(m_pDetails->columnWidth(c));
        }
    }
    const bool attach = mode == 1 && m_pDetails->model() != m_pModel;
    Follow(m_pDetails, mode == 1);
    if (attach && m_bColumnsToFit) {
        FitColumns();
    } else if (attach) {
        for (size_t c = 0; c < m_columnWidths.size(); ++c) {
            m_pDetails->setColumnWidth(static_cast<int>(c), m_columnWidths[c]);
        }
    }
    m_pStack->setCurrentWidget(CurrentView());
    setFocusProxy(CurrentView());
    if (hadFocus) {
        CurrentView()->setFocus();
    }
}

void CModeListCtrl::SetColumns(const QStringList& titles, const std::vector<int>& widths,
                               const std::vector<bool>& rightAligned) {
    m_pModel->SetRightAligned(rightAligned);
    m_minWidths = widths;
    m_pModel->setColumnCount(static_cast<int>(titles.size()));
    SetColumnTitles(titles);
}

void CModeListCtrl::Follow(QAbstractItemView* view, bool follow) {
    if ((view->model() == m_pModel) == follow) {
        return;
    }
    // A view gets a selection model of its own with each model; the rows'
    // selection is the one both views share.
    QItemSelectionModel* before = view->selectionModel();
    view->setModel(follow ? m_pModel : nullptr);
    QItemSelectionModel* made = view->selectionModel();
    if (follow) {
        view->setSelectionModel(m_pSelection);
        delete made;
        made = nullptr;
    }
    if (before != m_pSelection && before != made) {
        delete before;
    }
}

void CModeListCtrl::FitColumns() {
    // The columns show only in the details view; with its model back, it
    // fits them (a view without the model would measure nothing).
    m_bColumnsToFit = m_pDetails->model() != m_pModel;
    if (m_bColumnsToFit) {
        return;
    }
    QHeaderView* header = m_pDetails->header();
    for (int c = 0; c < m_pModel->columnCount(); ++c) {
        const int least = c < static_cast<int>(m_minWidths.size()) ? m_minWidths[static_cast<size_t>(c)] : 0;
        const int need = std::max(static_cast<const QAbstractItemView*>(m_pDetails)->sizeHintForColumn(c),
                                  header->sectionSizeHint(c));
        m_pDetails->setColumnWidth(c, std::max(least, need));
    }
}

void CModeListCtrl::SetColumnTitles(const QStringList& titles) {
    for (int c = 0; c < titles.size(); ++c) {
        auto* h = new QStandardItem(titles[c]);
        const bool right = m_pModel->IsRightAligned(c);
        h->setTextAlignment(right ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
        m_pModel->setHorizontalHeaderItem(c, h);
    }
    FitColumns();
}

void CModeListCtrl::Clear() {
    m_pModel->removeRows(0, m_pModel->rowCount());
}

int CModeListCtrl::AddRow(const QStringList& texts, const QIcon& icon, int id) {
    AddRows({{texts, icon, id}});
    return m_pModel->rowCount() - 1;
}

void CModeListCtrl::AddRows(const std::vector<Row>& rows) {
    if (rows.empty() || m_pModel->columnCount() == 0) {
        return;
    }
    // Each row starts as a copy of one that has every role already: its
    // values then change in place, where setting them one by one on a new
    // item grows its list of values a step at a time.
    QStandardItem plain{QString()};
    plain.setEditable(false);
    if (m_pModel->IsRightAligned(0)) {
        plain.setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    plain.setIcon(QIcon());
    plain.setData(0, Qt::UserRole);
    const std::unique_ptr<QStandardItem> withColumns(plain.clone());
    withColumns->setData(QStringList(), CListModel::kColumnTextsRole);
    QList<QStandardItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const Row& r : rows) {
        QStandardItem* cell = (r.texts.size() > 1 ? *withColumns : plain).clone();
        cell->setText(r.texts.isEmpty() ? QString() : r.texts[0]);
        cell->setIcon(r.icon);
        cell->setData(r.id, Qt::UserRole);
        if (r.texts.size() > 1) {
            cell->setData(r.texts.mid(1), CListModel::kColumnTextsRole);
        }
        items.append(cell);
    }
    // One insertion for all the rows: the views follow it once.
    static_cast<CBatchedListView*>(m_pIcons)->LayOutInSteps();
    m_pModel->invisibleRootItem()->appendRows(items);
}

int CModeListCtrl::RowCount() const {
    return m_pModel->rowCount();
}

int CModeListCtrl::RowId(int row) const {
    return row >= 0 && row < m_pModel->rowCount() ? m_pModel->index(row, 0).data(Qt::UserRole).toInt() : 0;
}

QString CModeListCtrl::RowText(int row) const {
    return row >= 0 && row < m_pModel->rowCount() ? m_pModel->index(row, 0).data().toString() : QString();
}

int CModeListCtrl::FindRowById(int id) const {
    for (int r = 0; r < m_pModel->rowCount(); ++r) {
        if (RowId(r) == id) {
            return r;
        }
    }
    return -1;
}

int CModeListCtrl::SelectedRow() const {
    const QModelIndexList rows = m_pSelection->selectedRows(0);
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CModeListCtrl::SelectRow(int row) {
    QItemSelectionModel* sel = m_pSelection;
    if (row < 0 || row >= m_pModel->rowCount()) {
        sel->clearSelection();
        return;
    }
    sel->setCurrentIndex(m_pModel->index(row, 0),
                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CModeListCtrl::SetFocusRow(int row) {
    QItemSelectionModel* sel = m_pSelection;
    if (row >= 0 && row < m_pModel->rowCount()) {
        sel->setCurrentIndex(m_pModel->index(row, 0), QItemSelectionModel::NoUpdate);
    }
}

CModeListCtrl::Place CModeListCtrl::GetPlace() const {
    const QAbstractItemView* v = CurrentView();
    Place place;
    const int selected = SelectedRow();
    place.selectedId = RowId(selected);
    place.focusId = RowId(m_pSelection->currentIndex().row());
    place.scroll = QPoint(v->horizontalScrollBar()->value(), v->verticalScrollBar()->value());
    place.selectedShown =
        selected >= 0 && v->viewport()->rect().intersects(v->visualRect(m_pModel->index(selected, 0)));
    return place;
}

void CModeListCtrl::RestorePlace(const Place& place) {
    QAbstractItemView* v = CurrentView();
    const int selected = FindRowById(place.selectedId);
    const int focus = FindRowById(place.focusId);
    SelectRow(selected);
    if (focus >= 0 && focus != selected) {
        SetFocusRow(focus);
    }
    if (!place.scroll.isNull() || place.selectedShown) {
        // The scroll bars' ranges and the rows' places first: the icon view
        // would lay out only its first hundred rows before the next events,
        // and a position or a row further down would be out of its reach.
        if (v == m_pIcons) {
            m_pIcons->setLayoutMode(QListView::SinglePass);
        }
        v->doItemsLayout();
    }
    v->horizontalScrollBar()->setValue(place.scroll.x());
    v->verticalScrollBar()->setValue(place.scroll.y());
    if (selected >= 0 && place.selectedShown) {
        v->scrollTo(m_pModel->index(selected, 0));
    }
}

QRect CModeListCtrl::RowLabelRect(int row) const {
    if (row < 0 || row >= m_pModel->rowCount()) {
        return QRect();
    }
    QAbstractItemView* v = CurrentView();
    const QRect r = v->visualRect(m_pModel->index(row, 0));
    return QRect(v->viewport()->mapTo(this, r.topLeft()), r.size());
}

void CModeListCtrl::SetBackground(const QColor& color) {
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(m_pDetails), static_cast<QAbstractItemView*>(m_pIcons)}) {
        CRowColorDelegate::SetPaneBackground(v, color);
    }
}

bool CModeListCtrl::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(event);
        if (!onContextMenu) {
            break;
        }
        QAbstractItemView* v = CurrentView();
        int row = -1;
        QPoint at = e->globalPos();
        if (e->reason() == QContextMenuEvent::Mouse) {
            const QModelIndex idx = v->indexAt(v->viewport()->mapFromGlobal(e->globalPos()));
            row = idx.isValid() ? idx.row() : -1;
        } else {
            // The Apps key: at the selected row's label, else the top-left corner.
            row = SelectedRow();
            const QRect r = RowLabelRect(row);
            at = mapToGlobal(r.isValid() ? QPoint(r.left(), r.bottom() - 2) : QPoint(0, 0));
        }
        onContextMenu(at, row);
        return true;
    }
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        if (onKey && e->modifiers() == Qt::NoModifier && onKey(e->key())) {
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        if (onFocusIn && (watched == m_pDetails || watched == m_pIcons)) {
            onFocusIn();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
