// Browsing: the category tree, the list, search nodes with their results and
// the Find dialog, the category-lock notice, and the date formatter.

#include "GuiTest.h"

#include "CAppFolders.h"
#include "CDateFormat.h"
#include "CFindDlg.h"
#include "CMainFrame.h"
#include "CModalRunner.h"
#include "CModeListCtrl.h"
#include "CNotifyListCtrl.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CSettingsStore.h"
#include "CStrConv.h"
#include "CViewCategoryLock.h"
#include "CViewItem.h"
#include "CViewItemFiles.h"
#include "CViewList.h"
#include "CViewSearchResult.h"
#include "CViewTree.h"
#include "CommandIds.h"
#include "Field.h"
#include "Form.h"
#include "LangText.h"
#include "TestRecords.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <functional>
#include <memory>
#include <set>

namespace {

// Formats one fixed time with each pattern and compares the text. The cases show the rules: '#'
// drops leading zeros (%#d gives 4, %#j gives 63), '%%' gives one '%', and an unknown conversion,
// a lone '%' or a trailing '%#' is copied as written.
TEST(DateFormat, MsvcSubsetWithAltFlag) {
    // 2021-03-04 05:06:07 UTC (the test runner sets TZ=UTC).
    const int32_t t = 1614834367;
    struct Case {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%#d.%#m.%Y %#H:%M", "4.3.2021 5:06"},
        {"%d.%m.%y %H:%M:%S", "04.03.21 05:06:07"},
        {"%a %A %b %B %j %#j %p %I", "Thu Thursday Mar March 063 63 AM 05"},
        {"100%%", "100%"},
        {"%", "%"},
        {"%Q", "%Q"},
        {"%#Q x", "%#Q x"},
        {"a %#", "a %#"},
        {"", ""},
    };
    // Streaming c.format names the failing pattern in the output, since all cases share one
    // EXPECT.
    for (const Case& c : cases) {
        EXPECT_EQ(CDateFormat::Format(QString::fromLatin1(c.format), t), QString::fromLatin1(c.expected))
            << c.format;
    }
    // A negative time gives an empty QString rather than a formatted year.
    EXPECT_EQ(CDateFormat::Format(QStringLiteral("%Y"), -1), QString());
}

// Starts a full application on the GuiTest base and adds one form with a single text field. It
// then deletes everything directly under the root, so each test builds its own tree from an empty
// archive. The helpers below give every record that form, and give items a value in its field.
class ViewsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Runs before the application object exists, so whatever it stores is already in place
        // when InitInstance runs.
        StoreReturningUserOptions();
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_TRUE(m_app->InitInstance());
        Flush();
        DataLib& lib = Doc().m_dataLib;
        // A form with one text field.
        m_form = new Form(&lib);
        // The form takes a fresh id of the form kind; the field below takes one of the field kind,
        // so the two ids come from separate kinds.
        m_form->setId(lib.newId(DLObject::KIND_FORM));
        m_form->setName(DLString(u"Card"));
        auto* text = new Field(&lib);
        // Kept so AddItem can write an item's value into this field; it stays 0 until SetUp gets
        // this far.
        m_textField = lib.newId(DLObject::KIND_FIELD);
        text->setId(m_textField);
        text->setName(DLString(u"Text"));
        text->setType(Field::TYPE_TEXT);
        // The field is appended before the form is added, so the form enters the archive already
        // holding its one field.
        m_form->appendField(text);
        ASSERT_EQ(lib.addObject(m_form), 0);
        // Start from an empty archive of our own.
        for (Category* c : ToVector(lib.getChildCategories(0))) {
            // Only the root's (id 0) direct children are deleted. The ids are copied into a vector
            // first, so the loop never walks the archive's array while deleting from it. A deleted
            // category takes its contents along, as SelectionIsKeptAsIdsAndNodeRemovalMovesIt
            // shows.
            lib.deleteObject(c->getId());
        }
        for (Item* it : ToVector(lib.getCategoryItems(0))) {
            lib.deleteObject(it->getId());
        }
    }
    // The application is destroyed before the base TearDown, while the environment GuiTest set up
    // still exists.
    void TearDown() override {
        m_app.reset();
        GuiTest::TearDown();
    }
    // Copies a DLArray into a std::vector by index, from 0 to getCount(), keeping the archive's
    // order.
    template <class T> static std::vector<T> ToVector(const DLArray<T>& a) {
        std::vector<T> v;
        for (int i = 0; i < a.getCount(); ++i) {
            v.push_back(a[i]);
        }
        return v;
    }
    // These accessors dereference the application's pointers without checks, so they rely on
    // InitInstance having succeeded in SetUp.
    CQuorvaneDoc& Doc() { return *m_app->GetDoc(); }
    CMainFrame& Frame() { return *m_app->GetFrame(); }
    CViewTree& Tree() { return *Doc().m_pTreeView; }

    // Every category gets the fixture form as its default form; the icon argument is left out, so
    // the constructor's icon stays.
    int AddCategory(const char16_t* name, int parent, int encrypted = 0) {
        return TestRecords::AddCategory(Doc().m_dataLib, name, parent, m_form->getId(), encrypted);
    }
    // The value comes before the lock here, unlike TestRecords::AddItem. Only an unlocked item
    // receives the value, and it goes into the fixture's one text field.
    int AddItem(const char16_t* name, int category, const char16_t* value = u"", int lock = 0) {
        return TestRecords::AddItem(Doc().m_dataLib, name, category, m_form->getId(), lock, m_textField,
                                    value);
    }
    // Rebuilds the tree from the archive, as Open does.
    void Refill() {
        // OnInitialUpdate rebuilds the tree from the archive's current contents; Flush then runs
        // before the test looks at it.
        Tree().OnInitialUpdate();
        Flush();
    }
    // Returns the column-0 text of each direct child, in the order the tree holds them.
    QStringList ChildTexts(QTreeWidgetItem* node) {
        QStringList t;
        for (int i = 0; i < node->childCount(); ++i) {
            t << node->child(i)->text(0);
        }
        return t;
    }
    // An ASSERT inside a helper returns only from the helper. The calling test goes on unless it
    // checks HasFatalFailure.
    void Select(int id) {
        QTreeWidgetItem* n = Tree().FindNodeById(id);
        ASSERT_NE(n, nullptr);
        Tree().setCurrentItem(n);
        Flush();
    }
    // dynamic_cast gives nullptr when the right pane is of another kind. That is how the tests
    // tell the list, the search results and the lock notice apart.
    CViewList* ListPane() { return dynamic_cast<CViewList*>(Frame().GetRightPane()); }
    CViewSearchResult* SearchPane() { return dynamic_cast<CViewSearchResult*>(Frame().GetRightPane()); }

    std::unique_ptr<CQuorvaneApp> m_app;
    Form* m_form = nullptr;
    int m_textField = 0;
};

// Categories come first and in bold, then items. Names compare by code unit with only A-Z folded
// to lower case. So "Mid" (m) precedes "zz", and "_x" (0x5F) precedes "A" (folded to 0x61).
// "Zebra" folds to z, and "Äpfel" (U+00C4) lands after every folded ASCII letter.
TEST_F(ViewsTest, TreeOrderCategoriesFirstAsciiFolding) {
    AddItem(u"b", 0);
    AddItem(u"_x", 0);
    AddCategory(u"zz", 0);
    AddItem(u"A", 0);
    AddItem(u"\u00C4pfel", 0);
    AddCategory(u"Mid", 0);
    AddItem(u"Zebra", 0);
    Refill();
    QTreeWidgetItem* root = Tree().topLevelItem(0);
    ASSERT_NE(root, nullptr);
    // The top-level node is the root category and carries id 0 under kIdRole.
    EXPECT_EQ(root->data(0, CViewTree::kIdRole).toInt(), 0);
    EXPECT_TRUE(root->isExpanded());
    // '_' lies between 'Z' and 'a'; only A-Z fold, so 'Ä' sorts after 'z'.
    EXPECT_EQ(ChildTexts(root),
              (QStringList{"Mid", "zz", "_x", "A", "b", "Zebra", QString::fromUtf16(u"\u00C4pfel")}));
    // child(0) is the category "Mid" and child(2) is the item "_x", so one check covers each kind.
    EXPECT_TRUE(root->child(0)->font(0).bold());
    EXPECT_FALSE(root->child(2)->font(0).bold());
}

TEST_F(ViewsTest, TreeNodesShowTheirRecordAndReportChanges) {
    const int cat = AddCategory(u"Cards", 0);
    const int item = AddItem(u"Visa", cat);
    Refill();
    QTreeWidgetItem* node = Tree().FindNodeById(item);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), QStringLiteral("Visa"));
    EXPECT_EQ(CViewTree::NodeId(node), item);
    EXPECT_FALSE(node->icon(0).isNull());
    EXPECT_FALSE(node->font(0).bold());
    EXPECT_TRUE(Tree().FindNodeById(cat)->font(0).bold());
    // The persistent index is taken before the edits and still refers to the same node after its
    // text changes.
    const QPersistentModelIndex index = Tree().indexFromItem(node);
    EXPECT_EQ(index.data().toString(), QStringLiteral("Visa"));
    // Expected count is 2: the first setText changes the text, the repeat with the same text emits
    // nothing, and setIcon emits once.
    QSignalSpy changed(&Tree(), &QTreeWidget::itemChanged);
    node->setText(0, QStringLiteral("Visa gold"));
    node->setText(0, QStringLiteral("Visa gold")); // no change, no signal
    node->setIcon(0, Doc().GetIcon(3));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(index.data().toString(), QStringLiteral("Visa gold"));
    // An expanded category stays expanded when a node is sorted in beside it.
    Tree().FindNodeById(cat)->setExpanded(true);
    // The Added hint puts the new item under the root (last argument 0). Categories sort first, so
    // "A" lands after "Cards".
    const int added = AddItem(u"A", 0);
    Doc().SetUpdateHint(ViewUpdateHint::Added, added, 3, QStringLiteral("A"), kObjItem, 0);
    Doc().UpdateAllViews(nullptr);
    Flush();
    EXPECT_TRUE(Tree().FindNodeById(cat)->isExpanded());
    EXPECT_EQ(ChildTexts(Tree().topLevelItem(0)), (QStringList{"Cards", "A"}));
}

// IsEncryptedItemId answers from ids collected at the last RefreshEncryptedIds, not from live lock
// states. Pending items count as well as locked ones, and a category created with encryption on
// also answers true.
TEST_F(ViewsTest, EncryptedIdsFollowEachRefresh) {
    const int plain = AddItem(u"plain", 0);
    const int locked = AddItem(u"locked", 0, u"", Item::LOCK_LOCKED);
    Doc().RefreshEncryptedIds();
    EXPECT_TRUE(Doc().IsEncryptedItemId(locked));
    EXPECT_FALSE(Doc().IsEncryptedItemId(plain));
    // The lock states are swapped directly on the archive records, with no refresh, to show that
    // the document's answer lags until the next one.
    Doc().m_dataLib.findItem(plain)->setLockState(Item::LOCK_PENDING);
    Doc().m_dataLib.findItem(locked)->setLockState(Item::LOCK_PLAIN);
    EXPECT_TRUE(Doc().IsEncryptedItemId(locked)) << "the ids change only with a refresh";
    Doc().RefreshEncryptedIds();
    EXPECT_TRUE(Doc().IsEncryptedItemId(plain));
    EXPECT_FALSE(Doc().IsEncryptedItemId(locked));
    // Thousands of ids (a large archive's) are sorted another way: each is
    // found, and no other id of the range.
    std::set<int> many{plain};
    // 5000 new pending items, plus plain (now pending), make a set large enough to take the other
    // path the comment above speaks of.
    for (int i = 0; i < 5000; ++i) {
        many.insert(AddItem(u"many", 0, u"", Item::LOCK_PENDING));
    }
    const int protectedCategory = AddCategory(u"protected", 0, 1);
    Doc().RefreshEncryptedIds();
    EXPECT_TRUE(Doc().IsEncryptedItemId(protectedCategory));
    int wrong = 0;
    // Checks every id from 200000000 across kIdRange. Each id whose answer differs from membership
    // in many adds 1 to wrong.
    for (int id = 200000000; id < 200000000 + DataLib::kIdRange; ++id) {
        wrong += Doc().IsEncryptedItemId(id) != (many.count(id) != 0);
    }
    EXPECT_EQ(wrong, 0);
    // The root id 0 and a negative id must answer false as well.
    EXPECT_FALSE(Doc().IsEncryptedItemId(0));
    EXPECT_FALSE(Doc().IsEncryptedItemId(-200000001));
}

// Seven nested categories: ids[0] to ids[5] are the six levels a fill makes. ids[6] has no node
// until RefreshCategory fills ids[5]'s children.
TEST_F(ViewsTest, TreeShowsSixLevelsBelowTheRoot) {
    std::vector<int> ids;
    int parent = 0;
    for (int i = 0; i < 7; ++i) {
        parent = AddCategory(u"L", parent);
        ids.push_back(parent);
    }
    Refill();
    EXPECT_NE(Tree().FindNodeById(ids[5]), nullptr);
    EXPECT_EQ(Tree().FindNodeById(ids[6]), nullptr);
    Tree().RefreshCategory(ids[5]);
    EXPECT_NE(Tree().FindNodeById(ids[6]), nullptr);
}

TEST_F(ViewsTest, UpdateRecordAddRenameDelete) {
    const int cat = AddCategory(u"Cards", 0);
    AddItem(u"m", cat);
    Refill();
    Select(cat);
    // Added: sorted under its parent, selected, opened in edit mode.
    const int added = AddItem(u"a", cat);
    // With the list focused, the Added hint selects the new node, asks for the item to open in
    // edit mode, and is reset to Nothing once the views have handled it.
    Doc().m_nFocusPane = kPaneList;
    Doc().SetUpdateHint(ViewUpdateHint::Added, added, 3, QStringLiteral("a"), kObjItem, cat);
    Doc().UpdateAllViews(nullptr);
    Flush();
    QTreeWidgetItem* catNode = Tree().FindNodeById(cat);
    // "a" sorts before the existing "m" under the category.
    EXPECT_EQ(ChildTexts(catNode), (QStringList{"a", "m"}));
    EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), added);
    EXPECT_TRUE(Doc().m_bOpenItemInEdit);
    EXPECT_EQ(Doc().m_updateHint.kind, ViewUpdateHint::Nothing);
    // Changed: the text follows, the order is kept until the next sort.
    Doc().SetUpdateHint(ViewUpdateHint::Changed, added, -1, QStringLiteral("z"), kObjItem, 0);
    Doc().UpdateAllViews(nullptr);
    EXPECT_EQ(Tree().FindNodeById(added)->text(0), QStringLiteral("z"));
    // Deleted from another pane: the node of the record's id goes.
    Doc().m_nFocusPane = kPaneItem;
    Doc().m_dataLib.deleteObject(added);
    Doc().SetUpdateHint(ViewUpdateHint::Deleted, added, -1, QString(), -1, 0);
    Doc().UpdateAllViews(nullptr);
    Flush();
    EXPECT_EQ(Tree().FindNodeById(added), nullptr);
    EXPECT_EQ(catNode->childCount(), 1);
}

// A category's item nodes are made when the category is first opened or a
// node inside it is needed: whichever way, the category shows the children a
// full fill gives, in its order (equal names in the archive's order), and a
// category that holds nothing shows no branch button.
TEST_F(ViewsTest, ItemNodesOfAnUnopenedCategoryComeWhenNeeded) {
    // Each case names how the category's nodes get made, gives the action (taking the category and
    // the first "x" item), and lists the children expected afterwards.
    struct Case {
        const char* how;
        std::function<void(int cat, int firstX)> make;
        QStringList expected;
    };
    // "Sub" leads as a category. The two "x" items keep archive order, because firstX was added
    // before secondX.
    const QStringList all{"Sub", "a", "b", "x", "x"};
    const Case cases[] = {
        {"opened", [this](int cat, int) { Tree().FindNodeById(cat)->setExpanded(true); }, all},
        {"a node looked for", [this](int, int firstX) { EXPECT_NE(Tree().FindNodeById(firstX), nullptr); },
         all},
        {"refreshed", [this](int cat, int) { Tree().RefreshCategory(cat); }, all},
        {"an item added",
         [this](int cat, int) {
             // "X" folds to "x", and equal names keep archive order, so the newest item comes
             // after both "x" nodes.
             const int added = AddItem(u"X", cat);
             Doc().SetUpdateHint(ViewUpdateHint::Added, added, 3, QStringLiteral("X"), kObjItem, cat);
             Doc().UpdateAllViews(nullptr);
         },
         {"Sub", "a", "b", "x", "x", "X"}},
        {"an item moved in",
         [this](int cat, int) {
             // The other category is expanded first so the moved item already has a node; MoveNode
             // must then put it into the unopened category, between "b" and "x".
             const int other = AddCategory(u"Other", 0);
             const int moved = AddItem(u"c", other);
             Refill();
             Tree().FindNodeById(other)->setExpanded(true); // its node made first
             Doc().m_dataLib.findItem(moved)->setCategory(cat);
             EXPECT_TRUE(Tree().MoveNode(moved, cat));
         },
         {"Sub", "a", "b", "c", "x", "x"}},
    };
    // The categories of earlier cases stay in the archive; every lookup goes by id, so the reused
    // names do not collide.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const int cat = AddCategory(u"Cards", 0);
        const int empty = AddCategory(u"Empty", 0);
        const int sub = AddCategory(u"Sub", cat);
        AddItem(u"in sub", sub);
        const int firstX = AddItem(u"x", cat);
        AddItem(u"b", cat);
        const int secondX = AddItem(u"x", cat);
        AddItem(u"a", cat);
        Refill();
        QAbstractItemModel* model = Tree().model();
        // Before any action the category reports children, and so shows a branch button, though
        // its item nodes are not made yet; the empty one reports none.
        EXPECT_TRUE(model->hasChildren(Tree().indexFromItem(Tree().FindNodeById(cat))));
        EXPECT_FALSE(model->hasChildren(Tree().indexFromItem(Tree().FindNodeById(empty))));
        c.make(cat, firstX);
        Flush();
        QTreeWidgetItem* node = Tree().FindNodeById(cat);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(ChildTexts(node), c.expected);
        // indexOf is case-sensitive, so it finds the first lower-case "x": index 3 in all, 4 in
        // the moved-in case. The uppercase "X" added at the end is never matched.
        const int xAt = static_cast<int>(c.expected.indexOf(QStringLiteral("x")));
        EXPECT_EQ(CViewTree::NodeId(node->child(xAt)), firstX);
        EXPECT_EQ(CViewTree::NodeId(node->child(xAt + 1)), secondX);
        // The sub-category's own item node is made when it is expanded.
        Tree().FindNodeById(sub)->setExpanded(true);
        EXPECT_EQ(ChildTexts(Tree().FindNodeById(sub)), QStringList{"in sub"});
    }
    // Items deleted or moved out before their nodes were made: the category
    // that is left with nothing loses its branch button.
    const int cat = AddCategory(u"Cards", 0);
    const int dest = AddCategory(u"Dest", 0);
    const int gone = AddItem(u"gone", cat);
    const int moved = AddItem(u"moved", cat);
    AddItem(u"stays", dest);
    Refill();
    // The item is deleted before its category was ever filled. No node appears for it, and the
    // category keeps its branch because "moved" remains.
    Doc().m_dataLib.deleteObject(gone);
    Doc().SetUpdateHint(ViewUpdateHint::Deleted, gone, -1, QString(), -1, 0);
    Doc().UpdateAllViews(nullptr);
    EXPECT_EQ(Tree().FindNodeById(gone), nullptr);
    EXPECT_TRUE(Tree().model()->hasChildren(Tree().indexFromItem(Tree().FindNodeById(cat))));
    // Moving the last item out removes the branch button of the source category; dest then lists
    // "moved" before "stays".
    Doc().m_dataLib.findItem(moved)->setCategory(dest);
    EXPECT_TRUE(Tree().MoveNode(moved, dest));
    EXPECT_FALSE(Tree().model()->hasChildren(Tree().indexFromItem(Tree().FindNodeById(cat))));
    EXPECT_EQ(ChildTexts(Tree().FindNodeById(dest)), (QStringList{"moved", "stays"}));
}

// With the tree focused, the tree removes its own current node ("gone") even though the hint names
// "keep"; the selection then moves to the parent category.
TEST_F(ViewsTest, DeleteWithTreeFocusRemovesCurrentNodeAndSelectsParent) {
    const int cat = AddCategory(u"Cards", 0);
    const int keep = AddItem(u"keep", cat);
    const int gone = AddItem(u"gone", cat);
    Refill();
    Select(gone);
    Doc().m_nFocusPane = kPaneTree;
    // Hands the selected node to SetCurrentNode, so the tree's record of its current node is
    // "gone".
    Tree().SetCurrentNode(Tree().currentItem());
    Doc().m_dataLib.deleteObject(gone);
    // The record's id is not what the tree deletes with its own focus.
    Doc().SetUpdateHint(ViewUpdateHint::Deleted, keep, -1, QString(), -1, 0);
    // Flush lets the reselection of the parent finish before the current item and m_nTreeId are
    // checked.
    Doc().UpdateAllViews(nullptr);
    Flush();
    EXPECT_EQ(Tree().FindNodeById(gone), nullptr);
    EXPECT_NE(Tree().FindNodeById(keep), nullptr);
    EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), cat);
    EXPECT_EQ(Doc().m_nTreeId, cat);
}

// Asking the tree to collapse the root leaves it expanded.
TEST_F(ViewsTest, RootCannotCollapse) {
    AddCategory(u"x", 0);
    Refill();
    QTreeWidgetItem* root = Tree().topLevelItem(0);
    Tree().collapseItem(root);
    EXPECT_TRUE(root->isExpanded());
}

// A category created with encryption, holding a locked item, asks for the password before it
// opens. The queued script answers Cancel and records whether the node was already open while the
// prompt showed.
TEST_F(ViewsTest, LockedCategoryStaysClosedWhenPasswordCancelled) {
    const int cat = AddCategory(u"Secret", 0, 1);
    AddItem(u"pin", cat, u"", Item::LOCK_LOCKED);
    // Confirms the archive holds a locked item, since the prompt depends on it.
    ASSERT_TRUE(Doc().m_dataLib.hasLockedItems());
    Refill();
    QTreeWidgetItem* node = Tree().FindNodeById(cat);
    ASSERT_NE(node, nullptr);
    // Asked before the node opens, whichever way it is opened; Cancel leaves it closed.
    const std::function<void()> openers[] = {
        [&] { Tree().expandItem(node); },
        [&] {
            Tree().setCurrentItem(node);
            Tree().setFocus();
            QTest::keyClick(&Tree(), Qt::Key_Right);
        },
        [&] {
            // The branch button left of the node.
            const QRect r = Tree().visualItemRect(node);
            // Half an indentation to the left of the node's rectangle is where the tree draws the
            // branch button.
            QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {},
                              QPoint(r.left() - Tree().indentation() / 2, r.center().y()));
        },
    };
    for (const auto& open : openers) {
        // The opener's index in the array (pointer difference) labels each pass.
        SCOPED_TRACE(&open - openers);
        bool openDuringPrompt = true;
        CModalRunner::Queue([&](QDialog*) {
            openDuringPrompt = node->isExpanded();
            return IDCANCEL;
        });
        open();
        Flush();
        EXPECT_FALSE(openDuringPrompt);
        EXPECT_FALSE(node->isExpanded());
        // The queued script was taken, so the prompt did appear for this opener.
        EXPECT_EQ(CModalRunner::PendingScripts(), 0);
    }
    // Selecting it shows the lock notice instead of the list.
    Select(cat);
    // The right pane is now the lock notice rather than a list.
    auto* lock = dynamic_cast<CViewCategoryLock*>(Frame().GetRightPane());
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->Notice()->text(), QStringLiteral("Category is locked !"));
    const QRect r = lock->Notice()->geometry();
    // The notice is centred: for a pane 400 wide and a notice 120 wide, left must be 200 - 60 =
    // 140; the top follows the same rule with heights.
    EXPECT_EQ(r.left(), lock->width() / 2 - r.width() / 2);
    EXPECT_EQ(r.top(), lock->height() / 2 - r.height() / 2);
}

// Builds a real locked item: a pending item holding "1234" is encrypted under the password "pw".
// RefreshEncryptedIds lets the document see it before the tree is filled.
TEST_F(ViewsTest, LockedCategoryOpensAfterTheRightPassword) {
    DataLib& lib = Doc().m_dataLib;
    const int cat = AddCategory(u"Secret", 0, 1);
    const int pin = AddItem(u"pin", cat, u"1234", Item::LOCK_PENDING);
    // unlock and encryptPendingItems report success with 0, as addObject does.
    ASSERT_EQ(lib.unlock(DLString(u"pw")), 0);
    ASSERT_EQ(lib.encryptPendingItems(false), 0);
    ASSERT_TRUE(lib.hasLockedItems());
    Doc().RefreshEncryptedIds();
    Refill();
    Select(cat);
    ASSERT_NE(dynamic_cast<CViewCategoryLock*>(Frame().GetRightPane()), nullptr);
    QTreeWidgetItem* node = Tree().FindNodeById(cat);
    bool openDuringPrompt = true;
    // Types "pw" into the prompt's line edit and clicks the first button whose objectName is not
    // "cancel". It then returns whatever result the click left on the dialog.
    CModalRunner::Queue([&](QDialog* d) {
        openDuringPrompt = node->isExpanded();
        d->findChild<QLineEdit*>()->setText(QStringLiteral("pw"));
        for (QPushButton* b : d->findChildren<QPushButton*>()) {
            if (b->objectName() != QStringLiteral("cancel")) {
                b->click();
                break;
            }
        }
        return d->result();
    });
    Tree().expandItem(node);
    Flush();
    // The node stays closed while the prompt is up and opens only after the right password; the
    // archive then holds no locked item.
    EXPECT_FALSE(openDuringPrompt);
    EXPECT_FALSE(lib.hasLockedItems());
    EXPECT_TRUE(node->isExpanded());
    // The selected category's pane is rebuilt: its list, no lock notice.
    ASSERT_NE(ListPane(), nullptr);
    // The pane is rebuilt for the same selected category, so the now readable item has a row.
    EXPECT_GE(ListPane()->List()->FindRowById(pin), 0);
}

// Walks through a search pane, the lock pane and an item's panes, switching language at each.
// Every shown text must carry the newest tag.
TEST_F(ViewsTest, LanguageChangeRetranslatesEveryShownView) {
    // Each switch loads a language of its own, so a text left from the
    // previous one shows.
    auto switchTo = [&](const QString& tag) {
        // The language folder may not exist yet in the test environment, so it is created before
        // the file is written.
        QDir().mkpath(CAppFolders::Language());
        const QString path = CAppFolders::Language() + tag + ".lng";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file starts with U+FEFF and a LANGUAGE_NAME line; every line ends in CRLF.
        QString content = QStringLiteral("\xFEFFLANGUAGE_NAME=%1\r\n").arg(tag);
        // Each key maps to its own name plus the tag, e.g. "STR_NO=STR_NO A". So the expected
        // texts below are predictable, and a leftover one shows the wrong letter.
        for (const char* key : {"STR_NEW_WALLET", "STR_SEARCHRESULT", "STR_LIST_COLUMN_NAME", "STR_NO",
                                "STR_SHOWLOCK_CATEGORYLOCK", "STR_SHOWLOCK_ITEMLOCK", "ID_BTN_ADD"}) {
            content += QStringLiteral("%1=%1 %2\r\n").arg(QString::fromLatin1(key), tag);
        }
        // Writes the raw UTF-16 code units, two bytes per unit, in the machine's byte order.
        f.write(reinterpret_cast<const char*>(content.utf16()), content.size() * 2);
        f.close();
        // The file is loaded into the document's language first, then copied to the global one and
        // applied to the views, in that order.
        ASSERT_EQ(Doc().m_lang.loadFile(CStrConv::ToDL(path), CStrConv::ToDL(tag)), 0);
        Doc().CopyLanguageToGlobal();
        Doc().ApplyLanguage();
        Flush();
    };
    const int secret = AddCategory(u"Secret", 0, 1);
    AddItem(u"pin", secret, u"", Item::LOCK_LOCKED);
    const int plain = AddItem(u"Trip", 0, u"Oslo");
    const int other = AddItem(u"Other", 0, u"Oslo too");
    Doc().m_strOpenFile.clear(); // a new archive: the root shows the language's name for it
    Refill();
    // "Oslo" matches both plain and other ("Oslo too"), so the result list has two rows to choose
    // from.
    QTreeWidgetItem* node = Tree().AddSearchResultNode(QStringLiteral("Oslo"));
    Flush();
    ASSERT_NE(SearchPane(), nullptr);
    CModeListCtrl* results = SearchPane()->List();
    // The second result is selected so the switch can show the selection survives the
    // retranslation.
    results->SelectRow(results->FindRowById(other));

    switchTo("A");
    EXPECT_EQ(Tree().topLevelItem(0)->text(0), "STR_NEW_WALLET A");
    // The search node's text is the STR_SEARCHRESULT text followed by the query in single quotes.
    EXPECT_EQ(node->text(0), "STR_SEARCHRESULT A 'Oslo'");
    ASSERT_NE(SearchPane(), nullptr);
    EXPECT_EQ(results->Model()->headerData(0, Qt::Horizontal).toString(), "STR_LIST_COLUMN_NAME A");
    // Cell texts in column 2 of a result row come from the language too, not just the header.
    EXPECT_EQ(results->Model()->index(results->FindRowById(plain), 2).data().toString(), "STR_NO A");
    EXPECT_EQ(results->RowId(results->SelectedRow()), other) << "the selected result stays selected";
    EXPECT_EQ(Doc().m_nCurrentId, other);

    // Selecting the locked category swaps the right pane for the lock notice, which the next
    // switch must retranslate.
    Select(secret);
    auto* lock = dynamic_cast<CViewCategoryLock*>(Frame().GetRightPane());
    ASSERT_NE(lock, nullptr);
    switchTo("B");
    EXPECT_EQ(lock->Notice()->text(), "STR_SHOWLOCK_CATEGORYLOCK B");

    // Selecting a plain item shows its item and files panes; both are checked after one switch.
    Select(plain);
    ASSERT_NE(Doc().m_pViewItemFiles, nullptr);
    switchTo("C");
    EXPECT_EQ(Doc().m_pViewItemFiles->AddButton()->text(), "ID_BTN_ADD C");
    EXPECT_EQ(Doc().m_pViewItemFiles->List()->headerItem()->text(0), "STR_LIST_COLUMN_NAME C");
    ASSERT_NE(Doc().m_pViewItem, nullptr);
    EXPECT_EQ(Doc().m_pViewItem->LockNotice()->text(), "STR_SHOWLOCK_ITEMLOCK C");
    // Resets the global language to a default DLLang, so the texts loaded here do not remain in
    // it.
    g_Lang() = DLLang();
}

// The list shows the selected category's direct children: categories first (Beta, zeta), then
// items (alpha). Column 2 names the kind, and column 1 the data size.
TEST_F(ViewsTest, ListRowsModesAndNoSelectionAfterRefill) {
    const int sub = AddCategory(u"zeta", 0);
    AddItem(u"alpha", 0);
    AddCategory(u"Beta", 0);
    AddItem(u"inner", sub, u"12345");
    Refill();
    Select(0);
    CViewList* list = ListPane();
    ASSERT_NE(list, nullptr);
    CModeListCtrl* ctrl = list->List();
    // Only three rows: "inner" sits inside zeta and is not listed at the root.
    ASSERT_EQ(ctrl->RowCount(), 3);
    EXPECT_EQ(ctrl->RowText(0), QStringLiteral("Beta"));
    EXPECT_EQ(ctrl->RowText(1), QStringLiteral("zeta"));
    EXPECT_EQ(ctrl->RowText(2), QStringLiteral("alpha"));
    QStandardItemModel* m = ctrl->Model();
    // Column 5 of the header reads "Created".
    EXPECT_EQ(m->horizontalHeaderItem(5)->text(), QStringLiteral("Created"));
    EXPECT_EQ(m->index(1, 2).data().toString(), QStringLiteral("Category"));
    EXPECT_EQ(m->index(2, 2).data().toString(), QStringLiteral("Item"));
    // The data size is the statistics' total size as a plain integer.
    DLStatistics st{};
    // getStatistics fills st for the category, and zeta's row (row 1) must show totalSize as a
    // plain number.
    Doc().m_dataLib.findCategory(sub)->getStatistics(&st);
    EXPECT_EQ(m->index(1, 1).data().toString(), QString::number(st.totalSize));
    // FindItemById returns the row of a record, here zeta's row 1. Nothing is selected right after
    // the fill.
    EXPECT_EQ(list->FindItemById(sub), 1);
    EXPECT_EQ(ctrl->SelectedRow(), -1);
    EXPECT_FALSE(Doc().m_bListHasSelection);

    // A selection, then a refill: nothing selected, Delete and Properties off.
    Doc().m_nFocusPane = kPaneList;
    // Selecting the item row sets the list-selection flag and makes the current type an item.
    ctrl->SelectRow(2);
    EXPECT_TRUE(Doc().m_bListHasSelection);
    EXPECT_EQ(Doc().m_nCurrentType, kObjItem);
    // The update is sent from the tree, so the list is refilled and its selection dropped; Delete
    // and Properties turn off with it.
    Doc().UpdateAllViews(&Tree());
    EXPECT_EQ(ctrl->SelectedRow(), -1);
    EXPECT_FALSE(Doc().m_bListHasSelection);
    EXPECT_FALSE(Frame().IsCommandEnabled(ID_MENU_EDIT_CLEAR));
    EXPECT_FALSE(Frame().IsCommandEnabled(ID_MENU_VIEW_PROPERTIES));

    // Each mode command switches at once and is stored.
    const struct {
        // Each menu command's expected mode number: large icons 0, details 1, small icons 2, list
        // 3.
        int command, mode;
    } modes[] = {{ID_MENU_VIEW_VIEWLIST_LARGEICON, 0},
                 {ID_MENU_VIEW_VIEWLIST_SMALLICON, 2},
                 {ID_MENU_VIEW_VIEWLIST_LIST, 3},
                 {ID_MENU_VIEW_VIEWLIST_DETAILS, 1}};
    for (const auto& c : modes) {
        EXPECT_TRUE(Frame().RunCommand(c.command));
        EXPECT_EQ(list->GetViewMode(), c.mode);
        EXPECT_EQ(Doc().m_nViewListMode, c.mode);
        // A fresh store and COptions read the value back, so the check shows the mode reached the
        // settings, not only m_nViewListMode.
        CSettingsStore store;
        COptions stored;
        stored.LoadSettings(store, QString());
        EXPECT_EQ(stored.m_nViewListMode, c.mode);
    }
}

TEST_F(ViewsTest, ScreenshotsInEachListMode) {
    const int cards = AddCategory(u"Cards", 0);
    AddCategory(u"Web sites", 0);
    AddItem(u"Visa", cards, u"4111");
    AddItem(u"Bank account", 0, u"DE00");
    AddItem(u"Passport", 0, u"X123");
    Refill();
    Frame().resize(800, 500);
    Frame().show();
    Select(0);
    ASSERT_NE(ListPane(), nullptr);
    const QString dir = QStringLiteral(QV_ARTIFACT_DIR);
    QDir().mkpath(dir);
    for (int mode = 0; mode < 4; ++mode) {
        ListPane()->SetViewMode(mode);
        Flush();
        const QImage shot = Frame().grab().toImage();
        EXPECT_FALSE(shot.isNull());
        shot.save(QStringLiteral("%1/browse-mode-%2.png").arg(dir).arg(mode));
    }
}

TEST_F(ViewsTest, FindDialogOkFollowsText) {
    CFindDlg dlg;
    // OK is enabled only while the edit holds text: on after "ab", off after two backspaces. An
    // apostrophe is accepted.
    CModalRunner::Queue([](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("edit1001"));
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("ok"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Find"));
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(edit, QStringLiteral("ab"));
        EXPECT_TRUE(ok->isEnabled());
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(edit, QStringLiteral("O'B"));
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
        return d->result();
    });
    // DoModal returns what the script returns, and the typed text is kept in m_strText.
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strText, QStringLiteral("O'B"));
}

// A search node keeps its query and a view mode of its own. Matching ignores case: "o'brien again"
// is found by "O'Brien" after a refresh.
TEST_F(ViewsTest, SearchNodesKeepQueryAndMode) {
    ASSERT_NE(m_textField, 0);
    const int obrien = AddItem(u"Contact", 0, u"Mr O'Brien");
    AddItem(u"Other", 0, u"Oslo");
    Refill();
    // Only "Mr O'Brien" contains the query, so one row, holding that item.
    QTreeWidgetItem* first = Tree().AddSearchResultNode(QStringLiteral("O'Brien"));
    Flush();
    EXPECT_EQ(first->text(0), QStringLiteral("Search result 'O'Brien'"));
    CViewSearchResult* view = SearchPane();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_strQuery, QStringLiteral("O'Brien"));
    ASSERT_EQ(view->List()->RowCount(), 1);
    EXPECT_EQ(view->List()->RowId(0), obrien);
    // A new search pane starts in mode 1, details.
    EXPECT_EQ(view->GetViewMode(), 1);
    const int listMode = Doc().m_nViewListMode;
    // The small-icon command changes the search pane's mode to 2, but the stored list option stays
    // as it was.
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_VIEW_VIEWLIST_SMALLICON));
    EXPECT_EQ(view->GetViewMode(), 2);
    EXPECT_EQ(Doc().m_nViewListMode, listMode); // not an option

    // A second node for the same text is its own node with its own mode.
    QTreeWidgetItem* second = Tree().AddSearchResultNode(QStringLiteral("O'Brien"));
    Flush();
    // Two searches for the same text still get separate node ids.
    EXPECT_NE(CViewTree::NodeId(first), CViewTree::NodeId(second));
    ASSERT_NE(SearchPane(), nullptr);
    EXPECT_EQ(SearchPane()->GetViewMode(), 1);
    // Going back to the first node restores its own mode 2; the second node's pane had started at
    // 1.
    Tree().setCurrentItem(first);
    Flush();
    ASSERT_NE(SearchPane(), nullptr);
    EXPECT_EQ(SearchPane()->GetViewMode(), 2);

    // New matches show after a refresh (the document refreshes after unlock).
    AddItem(u"Later", 0, u"o'brien again");
    SearchPane()->Refresh();
    EXPECT_EQ(SearchPane()->List()->RowCount(), 2);
}

} // namespace

// The document keeps the selection as ids and resolves them to nodes and records when asked.
// Removing nodes clears or moves whatever those ids point into.
TEST_F(ViewsTest, SelectionIsKeptAsIdsAndNodeRemovalMovesIt) {
    const int outer = AddCategory(u"Outer", 0);
    const int inner = AddCategory(u"Inner", outer);
    const int item = AddItem(u"card", inner);
    const int other = AddItem(u"other", 0);
    Refill();
    Doc().m_nFocusPane = kPaneTree;
    Select(item);
    // SelectItem makes the item current, so its record and its form's one field are available.
    Doc().SelectItem(item);
    EXPECT_EQ(Doc().TreeItem(), Tree().FindNodeById(item));
    EXPECT_EQ(Doc().TreeParentItem(), Tree().FindNodeById(inner));
    EXPECT_EQ(Doc().CurrentItem(), Doc().m_dataLib.findItem(item));
    EXPECT_EQ(Doc().CurrentItemFields().getCount(), 1);

    // A context menu on another node: the item is the saved selection.
    QTreeWidgetItem* otherNode = Tree().FindNodeById(other);
    // A right press on another node opens a context menu. The press takes that node for the moment
    // and saves the original selection.
    QTest::mousePress(Tree().viewport(), Qt::RightButton, {}, Tree().visualItemRect(otherNode).center());
    Flush();
    // Escape closes the popup; the temporary selection must still be set afterwards.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    ASSERT_TRUE(Doc().m_bTempTreeSelection);
    EXPECT_EQ(Doc().SavedTreeItem(), Tree().FindNodeById(item));

    // Removing the subtree that holds the saved node forgets it: no pointer
    // into deleted nodes is left (the sanitizer would see a stale one).
    Doc().m_dataLib.deleteObject(outer);
    // Removing the subtree takes the inner category and the item with it, so every saved reference
    // to them must be cleared: the saved id becomes -1.
    EXPECT_TRUE(Tree().RemoveNodeById(outer));
    EXPECT_EQ(Tree().FindNodeById(item), nullptr);
    EXPECT_EQ(Doc().SavedTreeItem(), nullptr);
    EXPECT_EQ(Doc().m_nSavedTreeId, -1);
    EXPECT_EQ(Doc().CurrentItem(), nullptr) << "the item went with its category";
    EXPECT_EQ(Doc().CurrentItemFields().getCount(), 0);
    // A second removal finds nothing and returns false; the root can never be removed.
    EXPECT_FALSE(Tree().RemoveNodeById(outer)) << "nothing left to remove";
    EXPECT_FALSE(Tree().RemoveNode(Tree().topLevelItem(0))) << "the root stays";

    // Removing the selected node's subtree moves the selection to its parent.
    const int cat = AddCategory(u"Cat", 0);
    // Refill builds the tree afresh, dropping the state left by the removals above.
    const int leaf = AddItem(u"leaf", cat);
    Refill();
    Doc().m_nFocusPane = kPaneTree;
    Select(leaf);
    // The selected leaf is inside the removed category, so the selection climbs to the root (id
    // 0). The root has no parent node, and Up one level is disabled there.
    EXPECT_TRUE(Tree().RemoveNodeById(cat));
    Flush();
    EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), 0);
    EXPECT_EQ(Doc().m_nTreeId, 0);
    EXPECT_EQ(Doc().TreeItem(), Tree().topLevelItem(0));
    EXPECT_EQ(Doc().TreeParentItem(), nullptr);
    EXPECT_FALSE(Frame().IsCommandEnabled(ID_MENU_VIEW_UPLEVEL));
}

TEST_F(ViewsTest, CommandsThatSelectANodeEndAContextMenusTemporarySelection) {
    // A node is selected and shown; a context menu opened on an item of a
    // category and dismissed selects that item for the moment. A command that
    // then selects a node (the item's own node too) makes it the selection,
    // and the right pane follows.
    const int cat = AddCategory(u"Cat", 0);
    const int card = AddItem(u"card", cat, u"o'brien");
    // An ASSERT in this lambda returns only from the lambda, as in the helpers.
    auto listShowsCat = [this, cat, card] {
        EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), cat);
        ASSERT_NE(ListPane(), nullptr);
        EXPECT_GE(ListPane()->List()->FindRowById(card), 0) << "the list shows the category";
    };
    struct Case {
        const char* command;
        bool fromSearchNode; // else from the root
        std::function<void()> run;
        std::function<void()> check;
    };
    // For "up one level" the root was selected before the menu. The expected category shows the
    // command starts from the temporary selection "card", whose parent is cat.
    const Case cases[] = {
        {"find adds a search node", false, [this] { Tree().AddSearchResultNode(QStringLiteral("brien")); },
         [this] {
             EXPECT_EQ(CViewTree::NodeType(Tree().currentItem()), kObjSearchNode);
             ASSERT_NE(SearchPane(), nullptr);
             EXPECT_EQ(SearchPane()->List()->RowCount(), 1);
         }},
        {"up one level", false, [this] { ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_UPLEVEL)); },
         listShowsCat},
        {"a list row opened", false,
         [this, cat] {
             ASSERT_NE(ListPane(), nullptr);
             ListPane()->List()->SelectRow(ListPane()->List()->FindRowById(cat));
             ListPane()->OpenSelected();
         },
         listShowsCat},
        {"a search result opened (the item's own node)", true,
         [this, card] {
             ASSERT_NE(SearchPane(), nullptr);
             SearchPane()->List()->SelectRow(SearchPane()->List()->FindRowById(card));
             SearchPane()->OpenSelected();
         },
         [this, card] {
             EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), card);
             EXPECT_NE(Doc().m_pViewItem, nullptr) << "the item shows";
         }},
    };
    // Each case refills the tree, expands cat so card has a node, and starts from the root's list
    // or from a new search node.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Refill();
        Tree().FindNodeById(cat)->setExpanded(true);
        if (c.fromSearchNode) {
            Tree().AddSearchResultNode(QStringLiteral("brien"));
            Flush();
            ASSERT_NE(SearchPane(), nullptr);
        } else {
            Select(0);
            ASSERT_NE(ListPane(), nullptr);
        }
        // HasFatalFailure catches an ASSERT that failed inside the helper, which would otherwise
        // return only from there.
        DismissContextMenuOn(Tree(), Tree().FindNodeById(card));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Doc().m_bTempTreeSelection);

        // After the command, the temporary selection is over and no saved id is left; check then
        // looks at the resulting selection and pane.
        c.run();
        Flush();
        EXPECT_FALSE(Doc().m_bTempTreeSelection);
        EXPECT_EQ(Doc().m_nSavedTreeId, -1);
        c.check();
    }
}

// Replacing the list pane clears the document's pointers and the store callback at once. The
// widget itself is deleted only after pending events run, and the callback is never called.
TEST_F(ViewsTest, ReplacedPaneLeavesTheDocumentBeforeItIsDeleted) {
    Refill();
    Select(0);
    CViewList* list = ListPane();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(Doc().m_pListView, list);
    int stored = 0;
    // The callback counts calls, so stored == 0 at the end shows it was dropped without running.
    Doc().m_fnStoreItemEdits = [&stored] { ++stored; };
    Doc().m_pEditsOwner = list;
    QPointer<QWidget> alive(list);

    Frame().ShowCategoryLockView();
    // QPointer turns null once the widget is destroyed; it is still set here, so deletion waits
    // for the event loop.
    ASSERT_FALSE(alive.isNull()) << "deleted later, not at once";
    EXPECT_EQ(Doc().m_pListView, nullptr);
    EXPECT_FALSE(Doc().m_bListShown);
    EXPECT_FALSE(static_cast<bool>(Doc().m_fnStoreItemEdits));
    EXPECT_EQ(Doc().m_pEditsOwner, nullptr);
    // After Flush the old list widget is gone.
    Flush();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(stored, 0);
}

// Edit > Find runs the Find dialog. OK with text adds one top-level search node showing that
// query; Cancel adds nothing, though the command still counts as run.
TEST_F(ViewsTest, FindIsTheDocumentsCommandAndAddsASearchNode) {
    AddItem(u"Contact", 0, u"Oslo");
    Refill();
    const int before = Tree().topLevelItemCount();
    // Types "Oslo" into the dialog's edit and clicks OK; the script then returns the dialog's
    // result.
    CModalRunner::Queue([](QDialog* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("edit1001")), QStringLiteral("Oslo"));
        d->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        return d->result();
    });
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_FIND));
    Flush();
    ASSERT_EQ(Tree().topLevelItemCount(), before + 1);
    ASSERT_NE(SearchPane(), nullptr);
    EXPECT_EQ(SearchPane()->m_strQuery, QStringLiteral("Oslo"));
    // Cancelled: nothing added.
    CModalRunner::Queue([](QDialog*) { return IDCANCEL; });
    // The command reports true even when the dialog is cancelled.
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_FIND));
    EXPECT_EQ(Tree().topLevelItemCount(), before + 1);
}

// Sets the selection state by hand, then reopens as a new document with no file. Every selection
// field must come back to its empty value, with the saved tree id back at -1.
TEST_F(ViewsTest, ReopenForgetsTheSelection) {
    const int cat = AddCategory(u"Cards", 0);
    const int item = AddItem(u"Visa", cat);
    Refill();
    Doc().m_nFocusPane = kPaneTree;
    Select(item);
    Doc().SelectItem(item);
    Doc().m_nListId = item;
    Doc().m_bListHasSelection = true;
    Doc().m_nSavedTreeId = cat;
    Doc().m_strOpenFile.clear();
    // The reopen flag is set only around OnNewDocument and cleared right after.
    Doc().m_bReopen = true;
    ASSERT_TRUE(Doc().OnNewDocument());
    Doc().m_bReopen = false;
    EXPECT_FALSE(Doc().m_bHasTreeNode);
    EXPECT_EQ(Doc().m_nCurrentId, 0);
    EXPECT_EQ(Doc().m_nCurrentItemId, 0);
    EXPECT_EQ(Doc().m_nListId, 0);
    EXPECT_FALSE(Doc().m_bListHasSelection);
    EXPECT_EQ(Doc().m_nSavedTreeId, -1);
    EXPECT_EQ(Doc().CurrentItem(), nullptr);
}
