// Cut, copy, paste, delete, up one level and the help commands, through the
// frame's routing with scripted message boxes and shell.

#include "CommandsFixture.h"

#include "CMessageBox.h"
#include "CShellOpener.h"
#include "CommandIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
using EditCommandsTest = CommandsTest;

TEST_F(EditCommandsTest, CopyPastesEveryTimeCutMovesOnce) {
    const int a = AddCategory(u"A", 0);
    const int b = AddCategory(u"B", 0);
    const int item = AddItem(u"card", a);
    Refill();
    Select(item);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_EDIT_COPY));
    Select(b);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_PASTE));
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_PASTE));
    EXPECT_EQ(CountNamed(u"card", b), 2);
    EXPECT_EQ(CountNamed(u"card", a), 1);
    EXPECT_EQ(Tree().FindNodeById(b)->childCount(), 2); // the tree shows both copies

    Select(item);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_EDIT_CUT));
    Select(b);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_PASTE));
    EXPECT_EQ(ParentOf(item), b);
    EXPECT_EQ(TreeParentOf(item), b);
    // The clipboard is empty now: a second paste is disabled.
    Select(a);
    EXPECT_FALSE(Frame().RunCommand(ID_MENU_EDIT_PASTE));
    EXPECT_EQ(ParentOf(item), b);
    EXPECT_TRUE(Lib().isModified());
}

TEST_F(EditCommandsTest, PasteTargets) {
    struct Case {
        const char* name;
        int op;             // 3 cut, 4 copy
        bool sourceIsChild; // the clipboard holds `child` (else `parent`)
        int target;         // 0 root, 1 parent, 2 child, 3 other's item, 4 grandchild
        bool accepted;
        int expectedParent; // the same codes; -1: unchanged
    };
    const Case cases[] = {
        {"cut onto an item goes into its category", 3, true, 3, true, 5},
        {"copy onto an item goes into its category", 4, true, 3, true, -1},
        {"cut category onto its own parent: accepted, nothing moves", 3, true, 1, true, 1},
        {"cut category into its own subtree: refused", 3, false, 4, false, -1},
        {"cut category onto itself: refused", 3, false, 1, false, -1},
        {"copy category onto itself: refused", 4, false, 1, false, -1},
        {"cut category to the root", 3, true, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DLArray<Category*> old = Lib().getChildCategories(0);
        for (int i = 0; i < old.getCount(); ++i) {
            Lib().deleteObject(old[i]->getId());
        }
        const int parent = AddCategory(u"P", 0);
        const int child = AddCategory(u"C", parent);
        const int grandchild = AddCategory(u"G", child);
        const int other = AddCategory(u"O", 0);
        const int otherItem = AddItem(u"i", other);
        Refill();
        const int ids[] = {0, parent, child, otherItem, grandchild, other};
        const int source = c.sourceIsChild ? child : parent;
        const int before = ParentOf(source);
        EXPECT_EQ(Doc().DoPaste(source, ids[c.target], c.op, false), c.accepted);
        EXPECT_EQ(ParentOf(source), c.expectedParent < 0 ? before : ids[c.expectedParent]);
        EXPECT_EQ(TreeParentOf(source), ParentOf(source));
    }
}

TEST_F(EditCommandsTest, DeletedClipboardObjectIsNotPasted) {
    const int a = AddCategory(u"A", 0);
    const int b = AddCategory(u"B", 0);
    const int item = AddItem(u"card", a);
    Refill();
    Select(item);
    Frame().RunCommand(ID_MENU_EDIT_CUT);
    // Deleted behind the clipboard's back: paste refuses.
    Lib().deleteObject(item);
    EXPECT_FALSE(Doc().DoPaste(item, b, 3, false));
    EXPECT_EQ(CountNamed(u"card", b), 0);
    // Delete through the command empties the clipboard it held.
    const int other = AddItem(u"other", a);
    Refill();
    Select(a);
    Frame().RunCommand(ID_MENU_EDIT_COPY);
    EXPECT_EQ(Doc().m_nClipboardId, a);
    CMessageBox::QueueAnswer(IDYES);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_CLEAR));
    EXPECT_EQ(Doc().m_nClipboardId, 0);
    EXPECT_EQ(Lib().findCategory(a), nullptr);
    EXPECT_EQ(Tree().FindNodeById(other), nullptr);
}

TEST_F(EditCommandsTest, DeleteAsksNamingTheKindAndNoKeeps) {
    const int cat = AddCategory(u"Cards", 0);
    const int item = AddItem(u"visa", cat);
    Refill();
    // The root: nothing asked, nothing done.
    Select(0);
    Doc().OnEditDelete();
    EXPECT_TRUE(CMessageBox::Log().empty());

    QTreeWidgetItem* search = Tree().AddSearchResultNode(QStringLiteral("visa"));
    ASSERT_NE(search, nullptr);
    const int searchId = CViewTree::NodeId(search);
    Flush();
    struct Case {
        int id;
        const char* word;
    };
    for (const Case& c : {Case{item, "items"}, Case{cat, "categories"}, Case{searchId, "categories"}}) {
        CMessageBox::Reset();
        Select(c.id);
        EXPECT_TRUE(Frame().IsCommandEnabled(ID_MENU_EDIT_CLEAR));
        CMessageBox::QueueAnswer(IDNO);
        Frame().RunCommand(ID_MENU_EDIT_CLEAR);
        ASSERT_EQ(CMessageBox::Log().size(), 1U);
        const CMessageBox::Record& box = CMessageBox::Log()[0];
        EXPECT_EQ(box.text,
                  QStringLiteral("Warning, by deleting %1 you will loose all data belonging to this "
                                 "item!\n\nReally delete ?")
                      .arg(QLatin1String(c.word)));
        EXPECT_EQ(box.type, unsigned(MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING));
        EXPECT_NE(Tree().FindNodeById(c.id), nullptr);
    }
    // Yes on a search node: the node goes, the root is selected and the
    // records stay.
    Select(searchId);
    CMessageBox::QueueAnswer(IDYES);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_CLEAR));
    Flush();
    EXPECT_EQ(Tree().FindNodeById(searchId), nullptr);
    EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), 0);
    EXPECT_EQ(Doc().m_nTreeType, kObjRoot);
    EXPECT_NE(ListPane(), nullptr);
    EXPECT_EQ(Lib().getItemCount(), 1);
    EXPECT_NE(Lib().findCategory(cat), nullptr);
    // Yes from the list: the record, its node and its row go; the list
    // still shows the category.
    Select(cat);
    SelectInList(item);
    CMessageBox::QueueAnswer(IDYES);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_CLEAR));
    EXPECT_EQ(Lib().getItemCount(), 0);
    EXPECT_EQ(Tree().FindNodeById(item), nullptr);
    ASSERT_NE(ListPane(), nullptr);
    EXPECT_EQ(ListPane()->FindItemById(item), -1);
    EXPECT_EQ(ListPane()->m_nCategoryId, cat);
}

TEST_F(EditCommandsTest, PasteWithNothingSelectedInTheListGoesIntoTheListsCategory) {
    const int a = AddCategory(u"A", 0);
    const int b = AddCategory(u"B", 0);
    const int item = AddItem(u"card", a);
    Refill();
    Select(item);
    Frame().RunCommand(ID_MENU_EDIT_COPY);
    Select(b);
    Doc().m_nFocusPane = kPaneList;
    ListPane()->SetCurrentItem(-1);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_PASTE));
    EXPECT_EQ(CountNamed(u"card", b), 1);
    ASSERT_NE(ListPane(), nullptr);
    EXPECT_EQ(ListPane()->List()->RowCount(), 1);
}

TEST_F(EditCommandsTest, UpLevelSelectsTheParentNode) {
    const int a = AddCategory(u"A", 0);
    const int b = AddCategory(u"B", a);
    Refill();
    Select(b);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_VIEW_UPLEVEL));
    EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), a);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_VIEW_UPLEVEL));
    EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), 0);
    EXPECT_FALSE(Frame().RunCommand(ID_MENU_VIEW_UPLEVEL)); // the root has no parent
}

TEST_F(EditCommandsTest, HelpCommandsOpenTheirUrlsAndReportNothing) {
    QDir().mkpath(CAppFolders::Help());
    QFile guide(CAppFolders::Help() + "qvn_pc_help.pdf");
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.close();
    CShellOpener::QueueResult(CShellOpener::kOpened);
    CShellOpener::QueueResult(CShellOpener::kNoAssociation); // fails silently
    CShellOpener::QueueResult(CShellOpener::kOpened);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_HELP_USERSGUIDE));
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_HELP_DEVELOPERSONTHEWEB));
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_HELP_CHECKVERSION));
    ASSERT_EQ(CShellOpener::Log().size(), 3U);
    EXPECT_EQ(CShellOpener::Log()[0], QUrl::fromLocalFile(CAppFolders::Help() + "qvn_pc_help.pdf"));
    EXPECT_EQ(CShellOpener::Log()[1].scheme(), QStringLiteral("https"));
    EXPECT_EQ(CShellOpener::Log()[2].path(), QStringLiteral("/checknewv.php"));
    EXPECT_EQ(CShellOpener::Log()[2].query(), QStringLiteral("v=1.1"));
    EXPECT_TRUE(CMessageBox::Log().empty());
}

// The build prints the user's guide; a program folder without it says so
// on F1 instead of doing nothing.
TEST_F(EditCommandsTest, UsersGuideIsBuiltAndAMissingOneIsReported) {
    QFile built(QStringLiteral(QV_USERS_GUIDE));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly)) << QV_USERS_GUIDE;
    const QByteArray pdf = built.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_GE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 4)
        << "a guide of a few pages";

    const QString path = CAppFolders::Help() + "qvn_pc_help.pdf";
    ASSERT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_HELP_USERSGUIDE));
    EXPECT_TRUE(CShellOpener::Log().empty());
    ASSERT_EQ(CMessageBox::Log().size(), 1U);
    EXPECT_EQ(CMessageBox::Log()[0].text, "The user's guide cannot be found:\n" + path);
    EXPECT_EQ(CMessageBox::Log()[0].caption, QStringLiteral("Quorvane"));

    // The program folder as the build and scripts/run.sh lay it out.
    QDir().mkpath(CAppFolders::Help());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_USERS_GUIDE), path));
    CShellOpener::QueueResult(CShellOpener::kOpened);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_HELP_USERSGUIDE));
    ASSERT_EQ(CShellOpener::Log().size(), 1U);
    EXPECT_EQ(CShellOpener::Log()[0], QUrl::fromLocalFile(path));
    EXPECT_EQ(CMessageBox::Log().size(), 1U);
}
} // namespace
