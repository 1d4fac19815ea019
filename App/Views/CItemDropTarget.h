#pragma once
// Drag and drop of categories and items inside the program: from the tree or
// the list onto a category node of the tree, a category row of the list or
// the list's empty space (the category the list shows). Shift or Ctrl copies,
// anything else moves; the document's DoPaste does the work once the drag is
// over.
//
// The drag carries no data of its own: the dragged object is the document's
// m_nDragId. A drop is taken only when its data is the very object made by
// BeginDrag for the drag in progress, so a drag from another program (or a
// stale one) is never accepted. EndDrag clears the dragged id after every
// drag.
//
// One target per view: it watches the viewport of the tree, or of both item
// views of the list, for the mouse (to start drags) and for drag events.
// Tree and list hover state is kept as ids, never as node pointers.

#include <QObject>
#include <QPoint>
#include <QPointer>

class CModeListCtrl;
class CViewList;
class CViewTree;
class QAbstractItemView;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QTimer;
class QWidget;

class CItemDropTarget : public QObject {
public:
    // Drag-overs on one node before it expands; on one node before the tree
    // scrolls; the edge band (pixels) that scrolls.
    static constexpr int kExpandAfter = 30;
    static constexpr int kScrollAfter = 6;
    static constexpr int kScrollMargin = 40;
    // While a drag rests over the tree, the drag-over is repeated this often
    // (milliseconds): the window system sends drag moves only when the
    // pointer moves, and hovering must still expand and scroll.
    static constexpr int kRestRepeatMs = 50;

    explicit CItemDropTarget(CViewTree* tree);
    explicit CItemDropTarget(CViewList* list);

    // Whether the object dragged (draggedId) may be dropped onto targetId:
    // never onto an item, a search node, itself, its own subtree or its
    // current parent, never an item onto the root, never onto an encrypted
    // category while the archive holds locked items.
    static bool CanDropOn(int draggedId, int targetId);

    // The drag source side. BeginDrag records the id (and whether the tree
    // started it) and returns the drag's data; StartDrag runs the drag with
    // it; EndDrag forgets both.
    static QMimeData* BeginDrag(int id, bool fromTree);
    static void StartDrag(QWidget* source, int id, bool fromTree);
    static void EndDrag();
    static bool IsOwnDrag(const QMimeData* data);

    // The drop effect for the keys held: copy with Shift or Ctrl, else move.
    static Qt::DropAction EffectOf(Qt::KeyboardModifiers keys);

    // The drag events (the event filter calls them; tests may too). Each
    // accepts or ignores the event; OnDrop returns whether a drop is done.
    void OnDragEnter(QDragEnterEvent* event);
    void OnDragOver(QDragMoveEvent* event);
    void OnDragLeave();
    bool OnDrop(QDropEvent* event);
    // The tree's drag-over again at the last pointer position (the rest
    // timer calls it during a real drag; tests may too).
    void OnPointerResting();

    // Hover state, for tests.
    int DropNodeId() const { return m_nDropNodeId; }
    int DropRow() const { return m_nDropRow; }
    int ExpandCount() const { return m_nExpandCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AttachTo(QAbstractItemView* view);
    QAbstractItemView* ViewOf(QObject* viewport) const;
    int IdAt(QAbstractItemView* view, const QPoint& pos) const;
    bool TreeDragOver(QDragMoveEvent* event);
    bool TreeHover(const QPoint& pos);
    bool ListDragOver(QDragMoveEvent* event);
    void AutoScroll(const QPoint& pos);
    void SetTreeDropNode(int id);
    void SetListDropRow(int row);
    // Runs the drop once the drag is over (the paste may ask for a password).
    static void PostPaste(int draggedId, int targetId, int op);

    QPointer<CViewTree> m_pTree;
    QPointer<CViewList> m_pList;
    QPointer<QAbstractItemView> m_pEventView; // the view of the event being handled

    int m_nDragRow = -1;
    int m_nDropRow = -1;
    int m_nLastNodeId = -1;
    int m_nDropNodeId = -1;
    int m_nExpandCount = 0;
    int m_nScrollCount = 0;
    QPoint m_ptLastOver;
    QTimer* m_pRestTimer = nullptr;

    // Mouse press that may start a drag.
    int m_nPressId = -1;
    QPoint m_ptPress;
};
