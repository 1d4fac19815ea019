#include "CItemDropTarget.h"

#include "CModeListCtrl.h"
#include "CQuorvaneDoc.h"
#include "CRowColorDelegate.h"
#include "CViewList.h"
#include "CViewTree.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

namespace {
// The data of the drag in progress (owned by its QDrag, or by BeginDrag's
// caller in tests); a drop with any other data is not ours.
QPointer<QMimeData>& DragData() {
    static QPointer<QMimeData> data;
    return data;
}
// Set while StartDrag's drag loop runs (hand-made drag events in tests have none).
bool& DragLoopRunning() {
    static bool running = false;
    return running;
}
const char kDragFormat[] = "application/x-quorvane-object";
// Marks the list row shown as drop target (read by the row delegate).
constexpr int kDropRowRole = CRowColorDelegate::kDropRowRole;
} // namespace

CItemDropTarget::CItemDropTarget(CViewTree* tree) : QObject(tree), m_pTree(tree) {
    AttachTo(tree);
    m_pRestTimer = new QTimer(this);
    m_pRestTimer->setInterval(kRestRepeatMs);
    connect(m_pRestTimer, &QTimer::timeout, this, [this] { OnPointerResting(); });
}

CItemDropTarget::CItemDropTarget(CViewList* list) : QObject(list), m_pList(list) {
    AttachTo(list->List()->DetailsView());
    AttachTo(list->List()->IconView());
}

void CItemDropTarget::AttachTo(QAbstractItemView* view) {
    // Our own drags only: the views' built-in drag and drop stays off.
    view->setDragEnabled(false);
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->viewport()->installEventFilter(this);
}

QAbstractItemView* CItemDropTarget::ViewOf(QObject* viewport) const {
    auto* w = qobject_cast<QWidget*>(viewport);
    return w != nullptr ? qobject_cast<QAbstractItemView*>(w->parentWidget()) : nullptr;
}

int CItemDropTarget::IdAt(QAbstractItemView* view, const QPoint& pos) const {
    const QModelIndex index = view != nullptr ? view->indexAt(pos) : QModelIndex();
    if (!index.isValid()) {
        return -1;
    }
    return index.sibling(index.row(), 0).data(Qt::UserRole).toInt();
}

// ------------------------------------------------------------ the rules

bool CItemDropTarget::CanDropOn(int draggedId, int targetId) {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr || draggedId == 0 || draggedId == targetId) {
        return false;
    }
    DataLib& lib = doc->m_dataLib;
    // The target: the root or a category that exists.
    const Category* target = nullptr;
    if (targetId != 0) {
        if (DataLib::getIdType(targetId) != kObjCategory ||
            (target = lib.findCategory(targetId)) == nullptr) {
            return false;
        }
        if (target->getEncrypted() != 0 && lib.hasLockedItems()) {
            return false;
        }
    }
    switch (DataLib::getIdType(draggedId)) {
    case kObjCategory: {
        const Category* dragged = lib.findCategory(draggedId);
        if (dragged == nullptr || dragged->getParent() == targetId) {
            return false;
        }
        return targetId == 0 || !lib.isSameOrAncestor(draggedId, targetId);
    }
    case kObjItem: {
        const Item* dragged = lib.findItem(draggedId);
        return dragged != nullptr && targetId != 0 && dragged->getCategoryId() != targetId;
    }
    default:
        return false;
    }
}

Qt::DropAction CItemDropTarget::EffectOf(Qt::KeyboardModifiers keys) {
    return (keys & (Qt::ShiftModifier | Qt::ControlModifier)) != 0 ? Qt::CopyAction : Qt::MoveAction;
}

// ----------------------------------------------------------- drag source

QMimeData* CItemDropTarget::BeginDrag(int id, bool fromTree) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kDragFormat), QByteArray());
    DragData() = data;
    if (g_pDoc != nullptr) {
        g_pDoc->m_nDragId = id;
        g_pDoc->m_bDragFromTree = fromTree;
    }
    return data;
}

void CItemDropTarget::EndDrag() {
    DragData() = nullptr;
    if (g_pDoc != nullptr) {
        g_pDoc->m_nDragId = 0;
        g_pDoc->m_bDragFromTree = false;
    }
}

bool CItemDropTarget::IsOwnDrag(const QMimeData* data) {
    return data != nullptr && data == DragData().data() && g_pDoc != nullptr && g_pDoc->m_nDragId != 0;
}

void CItemDropTarget::StartDrag(QWidget* source, int id, bool fromTree) {
    auto* drag = new QDrag(source);
    drag->setMimeData(BeginDrag(id, fromTree));
    DragLoopRunning() = true;
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
    DragLoopRunning() = false;
    drag->deleteLater();
    EndDrag();
}

// ------------------------------------------------------------ drag events

void CItemDropTarget::OnDragEnter(QDragEnterEvent* event) {
    CQuorvaneDoc* doc = g_pDoc;
    // Only drags that started in our views, of an object the tree shows.
    if (!IsOwnDrag(event->mimeData()) || doc->m_pTreeView == nullptr ||
        doc->m_pTreeView->FindNodeById(doc->m_nDragId) == nullptr) {
        event->ignore();
        return;
    }
    m_nExpandCount = 0;
    m_nScrollCount = 0;
    m_nLastNodeId = -1;
    if (m_pList != nullptr) {
        m_nDragRow = m_pList->FindItemById(doc->m_nDragId);
        if (m_nDragRow >= 0) {
            m_pList->List()->SetFocusRow(m_nDragRow);
        }
    }
    event->setDropAction(EffectOf(event->modifiers()));
    event->accept();
}

void CItemDropTarget::OnDragOver(QDragMoveEvent* event) {
    if (!IsOwnDrag(event->mimeData())) {
        event->ignore();
        return;
    }
    g_pDoc->m_bDragFromTree = true;
    const bool allowed = m_pTree != nullptr ? TreeDragOver(event) : ListDragOver(event);
    if (allowed) {
        event->setDropAction(EffectOf(event->modifiers()));
        event->accept();
    } else {
        event->ignore();
    }
}

bool CItemDropTarget::TreeDragOver(QDragMoveEvent* event) {
    m_ptLastOver = event->position().toPoint();
    if (DragLoopRunning()) {
        m_pRestTimer->start(); // restarted by every move: it ticks only at rest
    }
    return TreeHover(m_ptLastOver);
}

void CItemDropTarget::OnPointerResting() {
    if (m_pTree == nullptr || !IsOwnDrag(DragData().data()) || m_nLastNodeId < 0) {
        if (m_pRestTimer != nullptr) {
            m_pRestTimer->stop();
        }
        return;
    }
    TreeHover(m_ptLastOver);
}

bool CItemDropTarget::TreeHover(const QPoint& pos) {
    QTreeWidgetItem* node = m_pTree->itemAt(pos);
    if (node == nullptr) {
        return false;
    }
    const int id = CViewTree::NodeId(node);
    m_nExpandCount = m_nDropNodeId == id ? m_nExpandCount + 1 : 0;
    m_nScrollCount = m_nLastNodeId == id ? m_nScrollCount + 1 : 0;
    m_nLastNodeId = id;
    AutoScroll(pos);
    if (!CanDropOn(g_pDoc->m_nDragId, id)) {
        m_nExpandCount = 0;
        SetTreeDropNode(-1);
        return false;
    }
    SetTreeDropNode(id);
    if (m_nExpandCount >= kExpandAfter) {
        m_nExpandCount = 0;
        node->setExpanded(true);
    }
    return true;
}

bool CItemDropTarget::ListDragOver(QDragMoveEvent* event) {
    QAbstractItemView* view = m_pEventView != nullptr ? m_pEventView.data() : m_pList->List()->CurrentView();
    const QModelIndex index = view->indexAt(event->position().toPoint());
    if (!index.isValid()) {
        // Empty space: the drop goes into the category the list shows.
        SetListDropRow(-1);
        return true;
    }
    const int row = index.row();
    const int id = m_pList->List()->RowId(row);
    if (DataLib::getIdType(id) != kObjCategory || row == m_nDragRow || !CanDropOn(g_pDoc->m_nDragId, id)) {
        SetListDropRow(-1);
        return false;
    }
    SetListDropRow(row);
    return true;
}

void CItemDropTarget::AutoScroll(const QPoint& pos) {
    QScrollBar* vbar = m_pTree->verticalScrollBar();
    QScrollBar* hbar = m_pTree->horizontalScrollBar();
    if (m_nScrollCount != kScrollAfter || (vbar->maximum() <= 0 && hbar->maximum() <= 0)) {
        return;
    }
    const QRect r = m_pTree->viewport()->rect();
    if (pos.y() > r.bottom() - kScrollMargin) {
        vbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (pos.y() < r.top() + kScrollMargin) {
        vbar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    }
    if (pos.x() < r.left() + kScrollMargin) {
        hbar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (pos.x() > r.right() - kScrollMargin) {
        hbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
}

void CItemDropTarget::SetTreeDropNode(int id) {
    m_nDropNodeId = id;
    auto* delegate = dynamic_cast<CRowColorDelegate*>(m_pTree->itemDelegate());
    if (delegate == nullptr) {
        return;
    }
    QTreeWidgetItem* node = id >= 0 ? m_pTree->FindNodeById(id) : nullptr;
    delegate->SetDropTarget(node != nullptr ? m_pTree->indexFromItem(node) : QModelIndex());
}

void CItemDropTarget::SetListDropRow(int row) {
    if (row == m_nDropRow) {
        return;
    }
    QStandardItemModel* model = m_pList->List()->Model();
    if (QStandardItem* old = m_nDropRow >= 0 ? model->item(m_nDropRow, 0) : nullptr) {
        old->setData(QVariant(), kDropRowRole);
    }
    m_nDropRow = row;
    if (QStandardItem* now = row >= 0 ? model->item(row, 0) : nullptr) {
        now->setData(true, kDropRowRole);
    }
}

void CItemDropTarget::OnDragLeave() {
    if (m_pTree != nullptr) {
        m_pRestTimer->stop();
        m_nLastNodeId = -1;
        SetTreeDropNode(-1);
    } else if (m_pList != nullptr) {
        SetListDropRow(-1);
    }
    m_nExpandCount = 0;
    if (g_pDoc != nullptr) {
        g_pDoc->m_bDragFromTree = false;
    }
}

bool CItemDropTarget::OnDrop(QDropEvent* event) {
    CQuorvaneDoc* doc = g_pDoc;
    if (!IsOwnDrag(event->mimeData())) {
        event->ignore();
        return false;
    }
    doc->m_bDragFromTree = false;
    const int dragged = doc->m_nDragId;
    int target = -1;
    if (m_pTree != nullptr) {
        m_pRestTimer->stop();
        m_nLastNodeId = -1;
        target = m_nDropNodeId;
        SetTreeDropNode(-1);
    } else if (m_pList != nullptr) {
        target = m_nDropRow >= 0 ? m_pList->List()->RowId(m_nDropRow) : m_pList->m_nCategoryId;
        SetListDropRow(-1);
        m_nDragRow = -1;
    }
    m_nExpandCount = 0;
    if (target < 0) {
        event->ignore();
        return false;
    }
    const Qt::DropAction effect = EffectOf(event->modifiers());
    event->setDropAction(effect);
    event->accept();
    PostPaste(dragged, target, effect == Qt::CopyAction ? 2 : 1);
    return true;
}

void CItemDropTarget::PostPaste(int draggedId, int targetId, int op) {
    QTimer::singleShot(0, qApp, [draggedId, targetId, op] {
        CLibProgress::RunWhenIdle(qApp, [draggedId, targetId, op] {
            if (g_pDoc != nullptr) {
                g_pDoc->DoPaste(draggedId, targetId, op, true);
            }
        });
    });
}

// ---------------------------------------------------------- event filter

bool CItemDropTarget::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* view = ViewOf(watched);
    if (view == nullptr || g_pDoc == nullptr) {
        return QObject::eventFilter(watched, event);
    }
    m_pEventView = view;
    switch (event->type()) {
    case QEvent::AcceptDropsChange:
        // A list view's mode change (static movement) switches drops off
        // again; the drops stay ours and stay on the viewport, where the
        // window system delivers them to this filter.
        if (auto* viewport = qobject_cast<QWidget*>(watched);
            viewport != nullptr && !viewport->acceptDrops()) {
            viewport->setAcceptDrops(true);
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_nPressId = e->button() == Qt::LeftButton ? IdAt(view, e->position().toPoint()) : -1;
        m_ptPress = e->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_nPressId < 0 || (e->buttons() & Qt::LeftButton) == 0) {
            m_nPressId = -1;
            break;
        }
        const int id = m_nPressId;
        const int kind = DataLib::getIdType(id);
        if ((kind == kObjCategory || kind == kObjItem) &&
            (e->position().toPoint() - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
            m_nPressId = -1;
            StartDrag(view, id, m_pTree != nullptr);
        }
        return true; // no drag-selecting while the button is held on a row
    }
    case QEvent::MouseButtonRelease:
        m_nPressId = -1;
        break;
    case QEvent::DragEnter:
        OnDragEnter(static_cast<QDragEnterEvent*>(event));
        return true;
    case QEvent::DragMove:
        OnDragOver(static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::DragLeave:
        OnDragLeave();
        return true;
    case QEvent::Drop:
        OnDrop(static_cast<QDropEvent*>(event));
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
