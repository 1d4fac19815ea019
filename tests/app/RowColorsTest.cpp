// Row colours of the tree, the list and the search results: the delegates
// give each row the options' colours by kind and the encrypted colour to what
// the document's encrypted-object cache holds. Checked on the style option a
// row is painted with, not on pixels.

#include "GuiTest.h"

#include "CAppFolders.h"
#include "CColorRef.h"
#include "CMainFrame.h"
#include "CModeListCtrl.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CRowColorDelegate.h"
#include "CViewList.h"
#include "CViewSearchResult.h"
#include "CViewTree.h"
#include "Field.h"
#include "Form.h"
#include "TestRecords.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QStandardItemModel>
#include <QTreeView>

#include <memory>

namespace {

constexpr COLORREF kBack = 0x00F1FEFE;
constexpr COLORREF kBgSel = 0x00B4C8F0;
constexpr COLORREF kEncrypt = 0x000000FF;
constexpr COLORREF kItem = 0x00008000;
constexpr COLORREF kCategory = 0x00800000;

QColor Q(COLORREF c) {
    return CColorRef::ToQColor(c);
}

class RowColorsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        StoreReturningUserOptions();
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_TRUE(m_app->InitInstance());
        Flush();
        CQuorvaneDoc& doc = Doc();
        DataLib& lib = doc.m_dataLib;
        auto* form = new Form(&lib);
        m_formId = lib.newId(DLObject::KIND_FORM);
        form->setId(m_formId);
        form->setName(DLString(u"Card"));
        ASSERT_EQ(lib.addObject(form), 0);
        doc.m_clrBackGround = kBack;
        doc.m_clrBgSel = kBgSel;
        doc.m_clrTextEncrypt = kEncrypt;
        doc.m_clrTextItem = kItem;
        doc.m_clrTextCategory = kCategory;
        m_plainCat = AddCategory(u"Plain folder", Category::ENCRYPTED_NO);
        m_lockedCat = AddCategory(u"Secret folder", Category::ENCRYPTED_YES);
        m_plainItem = AddItem(u"plain", Item::LOCK_PLAIN);
        m_lockedItem = AddItem(u"secret", Item::LOCK_PENDING);
        doc.RefreshEncryptedIds();
        Tree().OnInitialUpdate();
        Flush();
    }
    void TearDown() override {
        m_app.reset();
        GuiTest::TearDown();
    }
    CQuorvaneDoc& Doc() { return *m_app->GetDoc(); }
    CMainFrame& Frame() { return *m_app->GetFrame(); }
    CViewTree& Tree() { return *Doc().m_pTreeView; }

    int AddCategory(const char16_t* name, int encrypted) {
        return TestRecords::AddCategory(Doc().m_dataLib, name, 0, m_formId, encrypted);
    }
    int AddItem(const char16_t* name, int lock) {
        return TestRecords::AddItem(Doc().m_dataLib, name, 0, m_formId, lock);
    }
    // The option a view would paint the index with.
    static QStyleOptionViewItem OptionFor(QAbstractItemView* view, const QModelIndex& index, bool selected) {
        auto* delegate = dynamic_cast<CRowColorDelegate*>(view->itemDelegate());
        EXPECT_NE(delegate, nullptr);
        QStyleOptionViewItem opt;
        opt.initFrom(view);
        opt.widget = view;
        if (selected) {
            opt.state |= QStyle::State_Selected;
        } else {
            opt.state &= ~QStyle::State_Selected;
        }
        if (delegate != nullptr) {
            delegate->InitRowOption(&opt, index);
        }
        return opt;
    }
    QModelIndex RootIndex() { return Tree().model()->index(0, 0); }
    // The frame shown with the root selected: the right pane lists the
    // root's contents (nullptr when it does not).
    CViewList* ShowRootList() {
        Frame().resize(800, 600);
        Frame().show();
        Tree().setCurrentItem(Tree().topLevelItem(0));
        Flush();
        return dynamic_cast<CViewList*>(Frame().GetRightPane());
    }
    // The list's view in the mode it shows.
    static QAbstractItemView* ShownView(CViewList* pane) {
        return pane->List()->DetailsView()->isVisible()
                   ? static_cast<QAbstractItemView*>(pane->List()->DetailsView())
                   : pane->List()->IconView();
    }

    std::unique_ptr<CQuorvaneApp> m_app;
    int m_formId = 0;
    int m_plainCat = 0;
    int m_lockedCat = 0;
    int m_plainItem = 0;
    int m_lockedItem = 0;
};

TEST_F(RowColorsTest, ListRowsByKindAndEncryptedCache) {
    Tree().setCurrentItem(Tree().topLevelItem(0));
    Flush();
    auto* pane = dynamic_cast<CViewList*>(Frame().GetRightPane());
    ASSERT_NE(pane, nullptr);
    CModeListCtrl* list = pane->List();
    ASSERT_EQ(list->RowCount(), 4);
    struct Case {
        int id;
        COLORREF text;
        bool bold;
    } cases[] = {
        {m_plainCat, kCategory, true},
        {m_lockedCat, kEncrypt, true},
        {m_plainItem, kItem, false},
        {m_lockedItem, kEncrypt, false},
    };
    QAbstractItemView* views[] = {list->DetailsView(), list->IconView()};
    for (QAbstractItemView* view : views) {
        for (const Case& c : cases) {
            const int row = list->FindRowById(c.id);
            ASSERT_GE(row, 0);
            // Every column of the row, not only the one holding the id.
            for (int col : {0, 2}) {
                const QStyleOptionViewItem o = OptionFor(view, list->Model()->index(row, col), false);
                SCOPED_TRACE(QStringLiteral("%1 row %2 col %3")
                                 .arg(view->objectName())
                                 .arg(row)
                                 .arg(col)
                                 .toStdString());
                EXPECT_EQ(o.palette.color(QPalette::Text), Q(c.text));
                EXPECT_EQ(o.backgroundBrush.color(), Q(kBack));
                EXPECT_EQ(o.font.bold(), c.bold);
            }
        }
    }
    // The selected row keeps the style's colours; a category stays bold.
    const QPalette stock = list->DetailsView()->palette();
    for (const Case& c : {cases[1], cases[3]}) {
        const QStyleOptionViewItem o =
            OptionFor(list->DetailsView(), list->Model()->index(list->FindRowById(c.id), 0), true);
        EXPECT_EQ(o.palette.color(QPalette::Text), stock.color(QPalette::Text));
        EXPECT_EQ(o.palette.color(QPalette::Highlight), stock.color(QPalette::Highlight));
        EXPECT_EQ(o.backgroundBrush.style(), Qt::NoBrush);
        EXPECT_EQ(o.font.bold(), c.bold);
    }
    // The cache decides, not the record: once refreshed without the item, plain.
    Doc().m_dataLib.findItem(m_lockedItem)->setLockState(Item::LOCK_PLAIN);
    Doc().RefreshEncryptedIds();
    const QStyleOptionViewItem o =
        OptionFor(list->DetailsView(), list->Model()->index(list->FindRowById(m_lockedItem), 0), false);
    EXPECT_EQ(o.palette.color(QPalette::Text), Q(kItem));
}

TEST_F(RowColorsTest, TreeHighlightsSelectedOrDropTarget) {
    QTreeWidgetItem* catNode = Tree().FindNodeById(m_plainCat);
    ASSERT_NE(catNode, nullptr);
    auto nodeIndex = [&](int id) {
        QTreeWidgetItem* n = Tree().FindNodeById(id);
        EXPECT_NE(n, nullptr);
        return Tree().model()->index(Tree().topLevelItem(0)->indexOfChild(n), 0, RootIndex());
    };
    // Nothing selected, as at start-up while the root is current: every node
    // has its option colours already, none is highlighted.
    Tree().setCurrentItem(Tree().topLevelItem(0));
    Tree().clearSelection();
    ASSERT_TRUE(Tree().selectionModel()->selectedIndexes().isEmpty());
    {
        const struct {
            int id;
            COLORREF text;
        } idle[] = {
            {m_plainCat, kCategory}, {m_lockedCat, kEncrypt}, {m_lockedItem, kEncrypt}, {0, kCategory}};
        for (const auto& c : idle) {
            SCOPED_TRACE(c.id);
            const QStyleOptionViewItem o =
                OptionFor(&Tree(), c.id == 0 ? RootIndex() : nodeIndex(c.id), false);
            EXPECT_EQ(o.palette.color(QPalette::Text), Q(c.text));
            EXPECT_EQ(o.backgroundBrush.color(), Q(kBack));
        }
    }
    Tree().setCurrentItem(catNode);
    Flush();
    ASSERT_TRUE(catNode->isSelected());
    struct Case {
        int id;
        bool selected;
        COLORREF text;
        COLORREF back;
        bool bold;
    } cases[] = {
        {m_plainCat, true, kCategory, kBgSel, true}, {m_lockedCat, false, kEncrypt, kBack, true},
        {m_plainItem, false, kItem, kBack, false},   {m_lockedItem, false, kEncrypt, kBack, false},
        {0, false, kCategory, kBack, false}, // the root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QModelIndex idx = c.id == 0 ? RootIndex() : nodeIndex(c.id);
        const QStyleOptionViewItem o = OptionFor(&Tree(), idx, c.selected);
        EXPECT_EQ(o.palette.color(QPalette::Text), Q(c.text));
        EXPECT_EQ(o.palette.color(QPalette::HighlightedText), Q(c.text));
        EXPECT_EQ(o.palette.color(QPalette::Highlight), Q(c.back));
        EXPECT_EQ(o.backgroundBrush.color(), Q(c.back));
        EXPECT_EQ(o.font.bold(), c.bold);
    }
    // A node made current without a selection (Ctrl with an arrow key) is
    // selected too: the highlight stays on the node the right pane shows.
    Tree().selectionModel()->setCurrentIndex(nodeIndex(m_plainItem), QItemSelectionModel::NoUpdate);
    EXPECT_TRUE(Tree().FindNodeById(m_plainItem)->isSelected());
    EXPECT_FALSE(catNode->isSelected());
    Tree().setCurrentItem(catNode);
    // While a drag is over the tree the drop target is highlighted instead.
    auto* delegate = dynamic_cast<CRowColorDelegate*>(Tree().itemDelegate());
    ASSERT_NE(delegate, nullptr);
    delegate->SetDropTarget(nodeIndex(m_lockedItem));
    Doc().m_bDragFromTree = true;
    EXPECT_EQ(OptionFor(&Tree(), nodeIndex(m_lockedItem), false).backgroundBrush.color(), Q(kBgSel));
    const QStyleOptionViewItem sel = OptionFor(&Tree(), nodeIndex(m_plainCat), true);
    EXPECT_EQ(sel.palette.color(QPalette::Highlight), Q(kBack));
    EXPECT_EQ(sel.backgroundBrush.color(), Q(kBack));
    // The flag alone decides: after the drag the selection is highlighted again.
    Doc().m_bDragFromTree = false;
    EXPECT_EQ(OptionFor(&Tree(), nodeIndex(m_plainCat), true).backgroundBrush.color(), Q(kBgSel));
    delegate->SetDropTarget(QModelIndex());
}

TEST_F(RowColorsTest, SearchResultsUseListColours) {
    CViewSearchResult view;
    CModeListCtrl* list = view.List();
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(list->DetailsView()),
                                 static_cast<QAbstractItemView*>(list->IconView())}) {
        auto* d = dynamic_cast<CRowColorDelegate*>(v->itemDelegate());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetTarget(), CRowColorDelegate::Target::List);
    }
    list->AddRow({QStringLiteral("secret"), QStringLiteral("\\")}, QIcon(), m_lockedItem);
    list->AddRow({QStringLiteral("plain"), QStringLiteral("\\")}, QIcon(), m_plainItem);
    EXPECT_EQ(OptionFor(list->DetailsView(), list->Model()->index(0, 1), false).palette.color(QPalette::Text),
              Q(kEncrypt));
    EXPECT_EQ(OptionFor(list->DetailsView(), list->Model()->index(1, 0), false).palette.color(QPalette::Text),
              Q(kItem));
}

TEST_F(RowColorsTest, ADarkSkinColoursRowsAndHaloesIconsWhileOptionsKeepTheirDefaults) {
    QDir().mkpath(CAppFolders::Skins());
    QFile f(CAppFolders::Skins() + QStringLiteral("Dark.skf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("/* dark */ QTreeView { background: #101010; }\n"
            "RowColors { background: #101010; selection: #303030; category: #a0e0e0;\n"
            "            item: #c0c0c0; encrypted: #ff9090; }\n");
    f.close();
    COptions defaults;
    defaults.SetDefaultSettings(QString());
    CQuorvaneDoc& doc = Doc();
    doc.m_clrBackGround = defaults.m_clrBackGround;
    doc.m_clrBgSel = defaults.m_clrBgSel;
    doc.m_clrTextEncrypt = defaults.m_clrTextEncrypt;
    doc.m_clrTextItem = defaults.m_clrTextItem;
    doc.m_clrTextCategory = defaults.m_clrTextCategory;
    doc.m_strSkinName = QStringLiteral("Dark");
    doc.ApplySkin();
    Tree().setCurrentItem(Tree().topLevelItem(0));
    Flush();
    auto* pane = dynamic_cast<CViewList*>(Frame().GetRightPane());
    ASSERT_NE(pane, nullptr);
    CModeListCtrl* list = pane->List();
    auto option = [&](int id) {
        return OptionFor(list->DetailsView(), list->Model()->index(list->FindRowById(id), 0), false);
    };
    // Pixels the halo added: transparent in the icon, opaque in the row's.
    auto haloPixels = [&](int id) {
        const QStyleOptionViewItem o = option(id);
        const QIcon original = list->Model()->item(list->FindRowById(id), 0)->icon();
        const QImage a = original.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage b = o.icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        int added = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
            for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
                added += qAlpha(a.pixel(x, y)) == 0 && qAlpha(b.pixel(x, y)) > 128 &&
                                 QColor(b.pixel(x, y)).lightness() > 200
                             ? 1
                             : 0;
            }
        }
        return added;
    };
    struct Case {
        int id;
        QColor text;
    } cases[] = {{m_plainCat, QColor(0xa0, 0xe0, 0xe0)},
                 {m_lockedCat, QColor(0xff, 0x90, 0x90)},
                 {m_plainItem, QColor(0xc0, 0xc0, 0xc0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QStyleOptionViewItem o = option(c.id);
        EXPECT_EQ(o.palette.color(QPalette::Text), c.text);
        EXPECT_EQ(o.backgroundBrush.color(), QColor(0x10, 0x10, 0x10));
        EXPECT_GT(haloPixels(c.id), 0) << "the icon's dark outline shows on the dark row";
    }
    EXPECT_EQ(Tree().palette().color(QPalette::Base), QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(Frame().TreeRowColors(m_plainCat, kObjCategory, true).background, QColor(0x30, 0x30, 0x30));
    // A colour the user chose wins over the skin's.
    doc.m_clrTextItem = kItem;
    EXPECT_EQ(option(m_plainItem).palette.color(QPalette::Text), Q(kItem));
    // Without the skin the defaults come back and the icons stay as drawn.
    doc.m_strSkinName = COptions::NoSkinName();
    doc.ApplySkin();
    Flush();
    EXPECT_EQ(option(m_plainCat).palette.color(QPalette::Text), Q(defaults.m_clrTextCategory));
    EXPECT_EQ(option(m_plainCat).backgroundBrush.color(), Q(defaults.m_clrBackGround));
    EXPECT_EQ(haloPixels(m_plainCat), 0);
}

} // namespace

namespace {
// The empty part of a pane below its last row, as the screen shows it.
QColor EmptyAreaColor(QAbstractItemView* view) {
    const QImage img = view->viewport()->grab().toImage();
    return img.pixelColor(img.width() - 3, img.height() - 3);
}

// A background colour chosen in the options fills the empty area of the tree
// and the list at once, with no skin and with a skin (a style sheet that
// leaves the panes' background to the options).
TEST_F(RowColorsTest, NewBackgroundColourFillsTheEmptyAreaOfTreeAndList) {
    QDir().mkpath(CAppFolders::Skins());
    QFile f(CAppFolders::Skins() + QStringLiteral("Light.skf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("QMainWindow, QDialog { background: #eef4fa; }\n");
    f.close();
    CQuorvaneDoc& doc = Doc();
    CViewList* pane = ShowRootList();
    ASSERT_NE(pane, nullptr);
    const COLORREF colours[] = {0x00C0FFEE, 0x00303090};
    for (const char* skin : {"", "Light"}) {
        SCOPED_TRACE(skin);
        doc.m_strSkinName = *skin != 0 ? QString::fromLatin1(skin) : COptions::NoSkinName();
        doc.ApplySkin();
        Flush();
        for (COLORREF c : colours) {
            doc.m_clrBackGround = c;
            doc.ApplyViewColors();
            Flush();
            EXPECT_EQ(EmptyAreaColor(&Tree()), Q(c));
            EXPECT_EQ(EmptyAreaColor(ShownView(pane)), Q(c));
        }
    }
}
} // namespace

namespace {
// A skin that paints the panes itself, then no skin: the empty area of the
// tree and the list takes the options' background again.
TEST_F(RowColorsTest, NoSkinAfterADarkSkinGivesThePanesTheirBackgroundBack) {
    QDir().mkpath(CAppFolders::Skins());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/runtime/Skins/Graphite.skf"),
                            CAppFolders::Skins() + QStringLiteral("Graphite.skf")));
    CQuorvaneDoc& doc = Doc();
    CViewList* pane = ShowRootList();
    ASSERT_NE(pane, nullptr);
    // The default colour (which the skin's own row colours stand in for
    // while it is active) and one chosen in the options.
    COptions defaults;
    defaults.SetDefaultSettings(QString());
    for (const COLORREF c : {defaults.m_clrBackGround, COLORREF(0x00C0FFEE)}) {
        SCOPED_TRACE(c);
        doc.m_clrBackGround = c;
        doc.m_strSkinName = QStringLiteral("Graphite");
        doc.ApplySkin();
        Flush();
        ASSERT_NE(EmptyAreaColor(&Tree()), Q(c));
        doc.m_strSkinName = COptions::NoSkinName();
        doc.ApplySkin();
        Flush();
        EXPECT_EQ(EmptyAreaColor(&Tree()), Q(c));
        EXPECT_EQ(EmptyAreaColor(ShownView(pane)), Q(c));
    }
}
} // namespace
