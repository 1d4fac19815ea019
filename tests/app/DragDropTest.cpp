// Drag and drop of categories and items: the drop rules, hover expanding,
// the copy keys, drops from elsewhere, and drops on the list, with
// hand-made drag events sent to the views' viewports.

#include "CommandsFixture.h"

#include "CItemDropTarget.h"
#include "CModeListCtrl.h"
#include "CommandIds.h"

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>

namespace {
class DragDropTest : public CommandsTest {
protected:
    void TearDown() override {
        CItemDropTarget::EndDrag();
        delete m_pData;
        CommandsTest::TearDown();
    }
    // Starts a drag of id as the tree (or list) would; the data is ours.
    void Begin(int id, bool fromTree = true) {
        delete m_pData;
        m_pData = CItemDropTarget::BeginDrag(id, fromTree);
    }
    QPoint NodePos(int id) {
        QTreeWidgetItem* n = Tree().FindNodeById(id);
        EXPECT_NE(n, nullptr) << id;
        Tree().scrollToItem(n);
        return n != nullptr ? Tree().visualItemRect(n).center() : QPoint();
    }
    // Sends enter and one move at pos to a viewport; the move's acceptance.
    bool Over(QWidget* viewport, QPoint pos, Qt::KeyboardModifiers keys = Qt::NoModifier,
              const QMimeData* data = nullptr, Qt::DropAction* effect = nullptr) {
        data = data != nullptr ? data : m_pData;
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton,
                              keys);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton,
                            keys);
        QCoreApplication::sendEvent(viewport, &move);
        if (effect != nullptr) {
            *effect = move.dropAction();
        }
        return move.isAccepted();
    }
    bool Drop(QWidget* viewport, QPoint pos, Qt::KeyboardModifiers keys = Qt::NoModifier,
              const QMimeData* data = nullptr) {
        data = data != nullptr ? data : m_pData;
        QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(viewport, &drop);
        CItemDropTarget::EndDrag();
        Flush(); // the paste runs once the drag is over
        return drop.isAccepted();
    }
    // Drags id onto the tree node of target and drops it there.
    bool DragInTree(int id, int target, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        Begin(id);
        const QPoint at = NodePos(target);
        if (!Over(Tree().viewport(), at, keys)) {
            CItemDropTarget::EndDrag();
            return false;
        }
        return Drop(Tree().viewport(), at, keys);
    }
    CItemDropTarget* TreeTarget() {
        for (QObject* o : Tree().children()) {
            if (auto* t = dynamic_cast<CItemDropTarget*>(o)) {
                return t;
            }
        }
        return nullptr;
    }
    QMimeData* m_pData = nullptr;
};

TEST_F(DragDropTest, DropRules) {
    const int a = AddCategory(u"A", 0);
    const int sub = AddCategory(u"Sub", a);
    const int deep = AddCategory(u"Deep", sub);
    const int b = AddCategory(u"B", 0);
    const int secret = AddCategory(u"Secret", 0, 1);
    const int item = AddItem(u"card", a);
    Refill();
    struct Case {
        const char* name;
        int dragged;
        int target;
        bool allowed;
    };
    const Case cases[] = {
        {"category onto its own subcategory", a, sub, false},
        {"category onto a category deeper in its subtree", a, deep, false},
        {"category onto itself", a, a, false},
        {"category onto its current parent", sub, a, false},
        {"category onto the root", sub, 0, true},
        {"category onto its parent, the root", a, 0, false},
        {"category onto another category", sub, b, true},
        {"category onto an item", b, item, false},
        {"item onto the root", item, 0, false},
        {"item onto its own category", item, a, false},
        {"item onto another category", item, b, true},
        {"item onto a search node", item, kObjSearchNode, false},
        {"encrypted category, nothing locked", item, secret, true},
        {"a deleted object", 100099999, b, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CItemDropTarget::CanDropOn(c.dragged, c.target), c.allowed) << c.name;
    }
    // While the archive holds locked items, encrypted categories take nothing.
    auto* locked = new Item(&Lib());
    locked->setId(Lib().newId(DLObject::KIND_ITEM));
    locked->setName(DLString(u"locked"));
    locked->setForm(m_nForm);
    locked->setCategory(secret);
    locked->setLockState(Item::LOCK_LOCKED);
    locked->setEncryptedData("QUJD");
    ASSERT_EQ(Lib().addObject(locked), 0);
    ASSERT_TRUE(Lib().hasLockedItems());
    EXPECT_FALSE(CItemDropTarget::CanDropOn(item, secret));
    EXPECT_TRUE(CItemDropTarget::CanDropOn(item, b));
}

TEST_F(DragDropTest, MoveAndCopyKeys) {
    EXPECT_EQ(CItemDropTarget::EffectOf(Qt::NoModifier), Qt::MoveAction);
    EXPECT_EQ(CItemDropTarget::EffectOf(Qt::ShiftModifier), Qt::CopyAction);
    EXPECT_EQ(CItemDropTarget::EffectOf(Qt::ControlModifier), Qt::CopyAction);
    EXPECT_EQ(CItemDropTarget::EffectOf(Qt::AltModifier), Qt::MoveAction);

    const int a = AddCategory(u"A", 0);
    const int b = AddCategory(u"B", 0);
    const int item = AddItem(u"card", a);
    Refill();
    Tree().FindNodeById(a)->setExpanded(true);
    Tree().FindNodeById(b)->setExpanded(true);
    // Ctrl: a copy; the original stays.
    EXPECT_TRUE(DragInTree(item, b, Qt::ControlModifier));
    EXPECT_EQ(CountNamed(u"card", a), 1);
    EXPECT_EQ(CountNamed(u"card", b), 1);
    // No key: a move, in the archive and in the tree.
    EXPECT_TRUE(DragInTree(item, b));
    EXPECT_EQ(CountNamed(u"card", a), 0);
    EXPECT_EQ(CountNamed(u"card", b), 2);
    EXPECT_EQ(TreeParentOf(item), b);
    // The dragged id is gone after every drag.
    EXPECT_EQ(Doc().m_nDragId, 0);
    EXPECT_FALSE(Doc().m_bDragFromTree);
    // A refused target: the drag-over says no and nothing moves.
    EXPECT_FALSE(DragInTree(item, b));
    EXPECT_EQ(ParentOf(item), b);
}

TEST_F(DragDropTest, ToolbarFollowsTheSelectionAfterADrop) {
    const int a = AddCategory(u"A", 0);
    const int b = AddCategory(u"B", 0);
    const int item = AddItem(u"card", a);
    Refill();
    Tree().FindNodeById(a)->setExpanded(true);
    QAction* edit = nullptr;
    for (QAction* action : Frame().ToolBar()->actions()) {
        if (CFrameWnd::CommandIdOf(action) == ID_MENU_EDIT_EDITITEM) {
            edit = action;
        }
    }
    ASSERT_NE(edit, nullptr);
    Select(item); // the item panes: Edit is on
    Frame().UpdateToolBars();
    ASSERT_TRUE(edit->isEnabled());
    // The drop selects the category it went into; no input event follows.
    ASSERT_TRUE(DragInTree(item, b));
    Flush();
    EXPECT_EQ(ParentOf(item), b);
    EXPECT_FALSE(edit->isEnabled());
}

TEST_F(DragDropTest, HoveringOverACollapsedCategoryExpandsIt) {
    const int a = AddCategory(u"A", 0);
    AddCategory(u"Inner", a);
    const int b = AddCategory(u"B", 0);
    Refill();
    QTreeWidgetItem* node = Tree().FindNodeById(a);
    node->setExpanded(false);
    Begin(b);
    const QPoint at = NodePos(a);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, m_pData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Tree().viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    for (int i = 0; i < CItemDropTarget::kExpandAfter; ++i) {
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, m_pData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Tree().viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(TreeTarget()->DropNodeId(), a);
        EXPECT_FALSE(node->isExpanded()) << i;
    }
    QDragMoveEvent last(at, Qt::CopyAction | Qt::MoveAction, m_pData, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Tree().viewport(), &last);
    EXPECT_TRUE(node->isExpanded());
    EXPECT_TRUE(Doc().m_bDragFromTree);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(Tree().viewport(), &leave);
    EXPECT_EQ(TreeTarget()->DropNodeId(), -1);
    EXPECT_FALSE(Doc().m_bDragFromTree);
}

TEST_F(DragDropTest, APointerRestingOverANodeKeepsCountingDragOvers) {
    const int a = AddCategory(u"A", 0);
    AddCategory(u"Inner", a);
    const int b = AddCategory(u"B", 0);
    Refill();
    QTreeWidgetItem* node = Tree().FindNodeById(a);
    node->setExpanded(false);
    CItemDropTarget* target = TreeTarget();
    ASSERT_NE(target, nullptr);
    // No drag over the tree yet: resting does nothing.
    Begin(b);
    target->OnPointerResting();
    EXPECT_EQ(target->DropNodeId(), -1);
    // One move onto the node, then the pointer rests there.
    ASSERT_TRUE(Over(Tree().viewport(), NodePos(a)));
    for (int i = 0; i < CItemDropTarget::kExpandAfter; ++i) {
        target->OnPointerResting();
    }
    EXPECT_TRUE(node->isExpanded());
    EXPECT_EQ(target->DropNodeId(), a);
    // Once the drag has left, or is over, resting changes nothing.
    node->setExpanded(false);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(Tree().viewport(), &leave);
    for (int i = 0; i <= CItemDropTarget::kExpandAfter; ++i) {
        target->OnPointerResting();
    }
    EXPECT_FALSE(node->isExpanded());
    EXPECT_EQ(target->DropNodeId(), -1);
    ASSERT_TRUE(Over(Tree().viewport(), NodePos(a)));
    CItemDropTarget::EndDrag();
    for (int i = 0; i <= CItemDropTarget::kExpandAfter; ++i) {
        target->OnPointerResting();
    }
    EXPECT_FALSE(node->isExpanded());
}

TEST_F(DragDropTest, DropsFromElsewhereAreRefused) {
    const int a = AddCategory(u"A", 0);
    const int b = AddCategory(u"B", 0);
    Refill();
    // Another program's drag, while one of ours is even in progress.
    Begin(a);
    QMimeData foreign;
    foreign.setText(QStringLiteral("B"));
    EXPECT_FALSE(Over(Tree().viewport(), NodePos(b), Qt::NoModifier, &foreign));
    EXPECT_FALSE(Drop(Tree().viewport(), NodePos(b), Qt::NoModifier, &foreign));
    EXPECT_EQ(ParentOf(a), 0);
    // Our own data once its drag is over.
    Begin(a);
    CItemDropTarget::EndDrag();
    EXPECT_FALSE(Over(Tree().viewport(), NodePos(b)));
    EXPECT_FALSE(Drop(Tree().viewport(), NodePos(b)));
    EXPECT_EQ(ParentOf(a), 0);
}

TEST_F(DragDropTest, ListViewportsTakeDropsInEveryMode) {
    const int a = AddCategory(u"A", 0);
    Refill();
    Select(a);
    CViewList* list = ListPane();
    ASSERT_NE(list, nullptr);
    for (int mode : {0, 1, 2, 3, 0}) {
        list->List()->SetMode(mode);
        const QAbstractItemView* views[] = {list->List()->DetailsView(), list->List()->IconView()};
        for (const QAbstractItemView* view : views) {
            // The drag events reach the viewport only when it accepts them
            // itself; the view's own dragging stays off.
            EXPECT_TRUE(view->viewport()->acceptDrops()) << mode;
            EXPECT_FALSE(view->dragEnabled()) << mode;
        }
    }
}

TEST_F(DragDropTest, DropsOnTheList) {
    const int a = AddCategory(u"A", 0);
    const int b = AddCategory(u"B", a);
    const int item = AddItem(u"card", a);
    const int other = AddCategory(u"Other", 0);
    const int moving = AddItem(u"moving", other);
    Refill();
    Select(a);
    CViewList* list = ListPane();
    ASSERT_NE(list, nullptr);
    list->List()->SetMode(1);
    list->resize(400, 300);
    QTreeView* details = list->List()->DetailsView();
    QWidget* viewport = details->viewport();
    auto rowPos = [&](int id) {
        return details->visualRect(list->List()->Model()->index(list->FindItemById(id), 0)).center();
    };
    const QPoint empty(5, viewport->height() - 5);
    ASSERT_FALSE(details->indexAt(empty).isValid());

    // Onto an item row: refused.
    Begin(b, false);
    EXPECT_FALSE(Over(viewport, rowPos(item)));
    CItemDropTarget::EndDrag();
    // The item onto a category row: moved there.
    Begin(item, false);
    EXPECT_TRUE(Over(viewport, rowPos(b)));
    EXPECT_TRUE(Drop(viewport, rowPos(b)));
    EXPECT_EQ(ParentOf(item), b);
    // Moving onto the empty space of the list of its own category: nothing.
    Select(b);
    list = ListPane();
    details = list->List()->DetailsView();
    Begin(item, false);
    EXPECT_TRUE(Over(details->viewport(), empty));
    EXPECT_TRUE(Drop(details->viewport(), empty));
    EXPECT_EQ(CountNamed(u"card", b), 1);
    // Copying there: a second copy.
    Begin(item, false);
    EXPECT_TRUE(Over(details->viewport(), empty, Qt::ShiftModifier));
    EXPECT_TRUE(Drop(details->viewport(), empty, Qt::ShiftModifier));
    EXPECT_EQ(CountNamed(u"card", b), 2);
    // An object from elsewhere onto the empty space: into the shown category.
    Begin(moving, false);
    EXPECT_TRUE(Over(details->viewport(), empty));
    EXPECT_TRUE(Drop(details->viewport(), empty));
    EXPECT_EQ(ParentOf(moving), b);
    EXPECT_EQ(TreeParentOf(moving), b);
}
} // namespace
