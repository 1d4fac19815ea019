// The category dialog, the icon chooser and the new item dialog, run through
// the program's commands.

#include "RecordDialogsFixture.h"

#include "CCategoryDlg.h"
#include "CChooseIconDlg.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CModeListCtrl.h"
#include "CNewItemDlg.h"
#include "CSetPasswordDlg.h"
#include "CTipStatic.h"
#include "CViewList.h"
#include "CWrapCheckBox.h"
#include "CommandIds.h"
#include "DialogChecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

namespace {
using CategoryDlgTest = RecordDialogsTest;

QCheckBox* Protect(QDialog* d) {
    return Ctl<CWrapCheckBox>(d, "chk1006")->Box();
}
QCheckBox* Apply(QDialog* d) {
    return Ctl<CWrapCheckBox>(d, "chk1007")->Box();
}
// Types a name and presses OK; the dialog's own result.
int NameAndOk(QDialog* d, const QString& name) {
    Ctl<QLineEdit>(d, "edit1003")->setText(name);
    Ctl<QPushButton>(d, "ok")->click();
    return d->result();
}

TEST_F(CategoryDlgTest, NewCategoryAtTheRoot) {
    Select(0);
    bool checked = false;
    CModalRunner::Queue([&](QDialog* d) {
        checked = true;
        EXPECT_EQ(d->windowTitle(), GetLangText(u"STR_CAPTION_CATNEW"));
        auto* dlg = static_cast<CCategoryDlg*>(d);
        EXPECT_EQ(dlg->m_nIcon, 0);
        EXPECT_EQ(Ctl<QComboBox>(d, "combo1001")->currentText(), SortedFormNames().value(0));
        EXPECT_TRUE(Protect(d)->isEnabled());
        EXPECT_FALSE(Protect(d)->isChecked());
        EXPECT_FALSE(Apply(d)->isEnabled());
        EXPECT_FALSE(Ctl<QPushButton>(d, "ok")->isEnabled()) << "no name yet";
        Ctl<QLineEdit>(d, "edit1003")->setText(QStringLiteral("x"));
        EXPECT_TRUE(Ctl<QPushButton>(d, "ok")->isEnabled());
        Ctl<QLineEdit>(d, "edit1003")->clear();
        EXPECT_FALSE(Ctl<QPushButton>(d, "ok")->isEnabled());
        return NameAndOk(d, QStringLiteral("Bank"));
    });
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_FILE_NEWCATEGORY));
    ASSERT_TRUE(checked);
    const DLArray<Category*> top = Lib().getChildCategories(0);
    ASSERT_EQ(top.getCount(), 1);
    const Category* c = top[0];
    EXPECT_EQ(CStrConv::ToQ(c->getName()), QStringLiteral("Bank"));
    EXPECT_EQ(c->getIcon(), 0);
    EXPECT_EQ(c->getEncrypted(), Category::ENCRYPTED_NO);
    QTreeWidgetItem* node = Tree().FindNodeById(c->getId());
    ASSERT_NE(node, nullptr) << "the tree was told";
    EXPECT_EQ(Tree().currentItem(), node);
}

TEST_F(CategoryDlgTest, NewCategoryUnderAnEncryptedOneIsEncrypted) {
    const int parent = AddCategory(u"Secret", 0, 1, 7);
    Select(parent);
    CModalRunner::Queue([&](QDialog* d) {
        EXPECT_EQ(static_cast<CCategoryDlg*>(d)->m_nIcon, 7) << "the parent's icon";
        EXPECT_EQ(Ctl<QComboBox>(d, "combo1001")->currentText(), QStringLiteral("Card"))
            << "the parent's form";
        EXPECT_TRUE(Protect(d)->isChecked());
        EXPECT_FALSE(Protect(d)->isEnabled());
        return NameAndOk(d, QStringLiteral("Inner"));
    });
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_FILE_NEWCATEGORY));
    const DLArray<Category*> kids = Lib().getChildCategories(parent);
    ASSERT_EQ(kids.getCount(), 1);
    EXPECT_EQ(kids[0]->getEncrypted(), Category::ENCRYPTED_YES);
    EXPECT_EQ(kids[0]->getDefaultForm(), m_form->getId());
}

TEST_F(CategoryDlgTest, RefusedCategoryIsReportedAndTheTreeNotTold) {
    Select(0);
    // The selection designates a category that is gone: the archive refuses
    // a child of it.
    Doc().m_nTreeType = kObjCategory;
    Doc().m_nTreeId = Lib().newId(DLObject::KIND_CATEGORY);
    const int before = Tree().topLevelItem(0)->childCount();
    CModalRunner::Queue([](QDialog* d) { return NameAndOk(d, QStringLiteral("Orphan")); });
    CMessageBox::QueueAnswer(IDOK);
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_FILE_NEWCATEGORY));
    ASSERT_EQ(CMessageBox::Log().size(), 1u);
    EXPECT_TRUE(CMessageBox::Log()[0].text.contains(QStringLiteral("Orphan")));
    EXPECT_EQ(Lib().getCategories().getCount(), 0);
    EXPECT_EQ(Tree().topLevelItem(0)->childCount(), before);
}

// Properties of an encrypted category under a plain one: which pair of
// (state, recursive) reaches the archive, seen on the category, its item
// and its subcategory.
TEST_F(CategoryDlgTest, PropertiesProtectAndApply) {
    struct Case {
        bool untickProtect, untickApply;
        int catState, subState, itemLock;
    } const cases[] = {
        {true, false, 0, 0, Item::LOCK_PLAIN},  // (0, 1): everything below is decrypted
        {true, true, 0, 1, Item::LOCK_PENDING}, // (0, 0): only the category's own flag
        {false, false, 1, 1, Item::LOCK_PENDING},
    };
    for (const Case& c : cases) {
        const int outer = AddCategory(u"Outer", 0, 0);
        const int cat = AddCategory(u"Vault", outer, 1);
        const int sub = AddCategory(u"Sub", cat, 1);
        const int item = AddItem(u"pin", cat, Item::LOCK_PENDING);
        Select(cat);
        CModalRunner::Queue([&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), GetLangText(u"STR_CAPTION_CATPROP"));
            EXPECT_EQ(Ctl<QLineEdit>(d, "edit1003")->text(), QStringLiteral("Vault"));
            EXPECT_TRUE(Protect(d)->isChecked());
            EXPECT_TRUE(Protect(d)->isEnabled());
            EXPECT_TRUE(Apply(d)->isEnabled());
            EXPECT_TRUE(Apply(d)->isChecked());
            if (c.untickProtect) {
                Protect(d)->click(); // something is encrypted, nothing locked: no password asked
            }
            if (c.untickApply) {
                Apply(d)->click();
            }
            Ctl<QPushButton>(d, "ok")->click();
            return d->result();
        });
        EXPECT_TRUE(Frame().RunCommand(ID_MENU_VIEW_PROPERTIES));
        EXPECT_EQ(CModalRunner::UnexpectedCount(), 0);
        EXPECT_EQ(Lib().findCategory(cat)->getEncrypted(), c.catState) << c.untickProtect << c.untickApply;
        EXPECT_EQ(Lib().findCategory(sub)->getEncrypted(), c.subState) << c.untickProtect << c.untickApply;
        EXPECT_EQ(Lib().findItem(item)->getLockState(), c.itemLock) << c.untickProtect << c.untickApply;
        Lib().deleteObject(outer);
    }
}

TEST_F(CategoryDlgTest, PropertiesOkWithNothingTouchedWritesNothing) {
    const int cat = AddCategory(u"Vault", 0, 1);
    AddItem(u"pin", cat, Item::LOCK_PENDING);
    Lib().modified = false;
    const int32_t changed = Lib().findCategory(cat)->getDateLastModified();
    Select(cat);
    CModalRunner::Queue([](QDialog* d) {
        Ctl<QPushButton>(d, "ok")->click();
        return d->result();
    });
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_VIEW_PROPERTIES));
    EXPECT_FALSE(Lib().isModified());
    EXPECT_EQ(Lib().findCategory(cat)->getDateLastModified(), changed);

    // A rename reaches the archive, the document and the tree.
    CModalRunner::Queue([](QDialog* d) { return NameAndOk(d, QStringLiteral("Safe")); });
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_VIEW_PROPERTIES));
    EXPECT_EQ(CStrConv::ToQ(Lib().findCategory(cat)->getName()), QStringLiteral("Safe"));
    EXPECT_EQ(Doc().m_strCurrentName, QStringLiteral("Safe"));
    EXPECT_EQ(Tree().FindNodeById(cat)->text(0), QStringLiteral("Safe"));
}

// The shown list agrees with the tree at once: the category as a row of its
// parent's list, or its own rows, take the new name and encrypted mark, and
// the user's place in the list (selection, scroll position) stays.
TEST_F(CategoryDlgTest, PropertiesRefreshTheShownListInPlace) {
    AddCategory(u"Elsewhere", 0, 1); // something is encrypted: protecting asks for no password
    struct Case {
        const char* what;
        bool fromRow;     // the category's row in its parent's list, else its node
        int mode;         // of the list
        bool scrollToEnd; // else the category's row is centred
        const char16_t* newName;
        bool keepsScroll; // else the selected row stays in sight
    } const cases[] = {
        {"row, details", true, 1, false, u"Vault 2", true},
        {"row out of sight, large icons, past the first laid-out rows", true, 0, true, u"Vault 2", true},
        {"row sorted to the top", true, 1, false, u"Aaa", false},
        {"own list from the tree", false, 1, true, u"Vault", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int outer = AddCategory(u"Outer", 0, 0);
        for (int i = 0; i < 30; ++i) {
            AddCategory(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')).toStdU16String().c_str(),
                        outer);
        }
        const int vault = AddCategory(u"Vault", outer, 0);
        for (int i = 0; i < 250; ++i) {
            const std::u16string name =
                QStringLiteral("item%1").arg(i, 3, 10, QLatin1Char('0')).toStdU16String();
            AddItem(name.c_str(), outer);
            AddItem(name.c_str(), vault);
        }
        Select(c.fromRow ? outer : vault);
        CViewList* list = Doc().m_pListView;
        ASSERT_NE(list, nullptr);
        list->SetViewMode(c.mode);
        Flush();
        CModeListCtrl* ctl = list->List();
        QAbstractItemView* view = ctl->CurrentView();
        if (c.fromRow) {
            Doc().m_nFocusPane = kPaneList;
            ctl->SelectRow(ctl->FindRowById(vault));
            ASSERT_EQ(Doc().m_nCurrentId, vault);
        }
        if (c.scrollToEnd) {
            view->scrollToBottom();
        } else {
            view->scrollTo(ctl->Model()->index(ctl->FindRowById(vault), 0),
                           QAbstractItemView::PositionAtCenter);
        }
        Flush();
        const int scroll = view->verticalScrollBar()->value();
        ASSERT_GT(scroll, 0);
        CModalRunner::Queue([&c](QDialog* d) {
            Protect(d)->click();
            return NameAndOk(d, QString::fromStdU16String(c.newName));
        });
        EXPECT_TRUE(Frame().RunCommand(ID_MENU_VIEW_PROPERTIES));
        ASSERT_EQ(Doc().m_pListView, list);
        const QString yes = GetLangText(u"STR_YES");
        const int row = ctl->FindRowById(vault);
        if (c.fromRow) {
            ASSERT_GE(row, 0);
            EXPECT_EQ(ctl->RowText(row), QString::fromStdU16String(c.newName));
            EXPECT_EQ(ctl->Model()->index(row, 4).data().toString(), yes);
            EXPECT_EQ(ctl->SelectedRow(), row);
            EXPECT_EQ(Doc().m_nCurrentId, vault);
            EXPECT_EQ(Doc().m_strCurrentName, QString::fromStdU16String(c.newName));
        } else {
            for (int r = 0; r < ctl->RowCount(); ++r) {
                ASSERT_EQ(ctl->Model()->index(r, 4).data().toString(), yes) << r;
            }
            EXPECT_EQ(ctl->SelectedRow(), -1);
        }
        if (c.keepsScroll) {
            EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
        } else {
            EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(ctl->Model()->index(row, 0))));
        }
        Lib().deleteObject(outer);
    }
}

TEST_F(CategoryDlgTest, ProtectAsksForAFirstPasswordEvenWhenUnticking) {
    const int cat = AddCategory(u"Plain", 0, 0);
    Select(cat);
    int asked = 0;
    CModalRunner::Queue([&](QDialog* d) {
        QCheckBox* protect = Protect(d);
        for (int i = 0; i < 2; ++i) {
            CModalRunner::Queue([&](QDialog* pw) {
                ++asked;
                EXPECT_NE(dynamic_cast<CSetPasswordDlg*>(pw), nullptr);
                return IDCANCEL;
            });
            protect->click();
            EXPECT_FALSE(protect->isChecked()) << "a cancelled password unticks the box";
        }
        return IDCANCEL;
    });
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_VIEW_PROPERTIES));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Lib().findCategory(cat)->getEncrypted(), Category::ENCRYPTED_NO);
}

TEST_F(CategoryDlgTest, IconChooser) {
    for (int start : {0, 40, 92}) {
        CChooseIconDlg dlg(Doc().m_imageListSmall, start);
        dlg.Create();
        auto* list = Ctl<QListWidget>(&dlg, "list1009");
        ASSERT_EQ(list->count(), CChooseIconDlg::kIconCount);
        EXPECT_EQ(list->item(92)->text(), QStringLiteral("Icon92"));
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->row(list->selectedItems().first()), start);
        EXPECT_TRUE(list->viewport()->rect().intersects(list->visualItemRect(list->item(start))))
            << "the current icon is scrolled into view: " << start;
    }
    CChooseIconDlg dlg(Doc().m_imageListSmall, 3);
    dlg.Create();
    auto* list = Ctl<QListWidget>(&dlg, "list1009");
    list->clearSelection();
    dlg.OnOK();
    EXPECT_TRUE(dlg.isVisible()) << "nothing selected: the dialog stays";
    list->item(17)->setSelected(true);
    emit list->itemDoubleClicked(list->item(17));
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.m_nIcon, 17);

    // From the category dialog: the chosen icon reaches the new category.
    Select(0);
    CModalRunner::Queue([](QDialog* d) {
        CModalRunner::Queue([](QDialog* chooser) {
            auto* l = Ctl<QListWidget>(chooser, "list1009");
            l->setCurrentRow(33);
            Ctl<QPushButton>(chooser, "ok")->click();
            return chooser->result();
        });
        emit Ctl<CTipStatic>(d, "icon1008")->clicked();
        EXPECT_EQ(static_cast<CCategoryDlg*>(d)->m_nIcon, 33);
        return NameAndOk(d, QStringLiteral("Pictured"));
    });
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_FILE_NEWCATEGORY));
    ASSERT_EQ(Lib().getChildCategories(0).getCount(), 1);
    EXPECT_EQ(Lib().getChildCategories(0)[0]->getIcon(), 33);
}

// Keyboard only: Tab reaches the icon after the name and the form, shows
// that it has the focus, and Space opens the chooser.
TEST_F(CategoryDlgTest, IconChosenWithTheKeyboard) {
    Select(0);
    CModalRunner::Queue([](QDialog* d) {
        d->activateWindow();
        QApplication::processEvents();
        auto* icon = Ctl<CTipStatic>(d, "icon1008");
        QWidget* name = Ctl<QLineEdit>(d, "edit1003");
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("Tastatur"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), icon);
        const QImage focused = icon->grab().toImage();
        name->setFocus();
        EXPECT_NE(icon->grab().toImage(), focused) << "the focus is not drawn";
        icon->setFocus();
        CModalRunner::Queue([](QDialog* chooser) {
            auto* list = Ctl<QListWidget>(chooser, "list1009");
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
            return chooser->result();
        });
        QTest::keyClick(icon, Qt::Key_Space);
        EXPECT_EQ(CModalRunner::PendingScripts(), 0) << "Space did not open the chooser";
        EXPECT_EQ(static_cast<CCategoryDlg*>(d)->m_nIcon, 1);
        QTest::keyClick(icon, Qt::Key_Return);
        return d->result();
    });
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_FILE_NEWCATEGORY));
    ASSERT_EQ(Lib().getChildCategories(0).getCount(), 1);
    EXPECT_EQ(Lib().getChildCategories(0)[0]->getIcon(), 1);
}

TEST_F(CategoryDlgTest, NewItem) {
    Doc().m_fontPreddefField = {QStringLiteral("DejaVu Sans"), 11, RGBColor(1, 2, 3), DLFont::kBold};
    Doc().m_fontPreddefValue = {QStringLiteral("DejaVu Serif"), 13, RGBColor(4, 5, 6), DLFont::kItalic};
    Doc().m_clrPreddefItemBg = RGBColor(200, 210, 220);
    const int plain = AddCategory(u"Cards", 0, 0, 9);
    const int secret = AddCategory(u"Secret", 0, 1, 4);
    const int gone = AddCategory(u"Gone form", 0, 0, 4);
    Lib().findCategory(gone)->setDefaultForm(Lib().newId(DLObject::KIND_FORM));

    // An item directly under the archive's root selected: the new item goes
    // there too.
    const int loose = AddItem(u"Loose", 0);
    struct Case {
        int selected;
        int category;
        const char* preselected; // "" none
        int lock;
    } const cases[] = {
        {plain, plain, "Card", Item::LOCK_PLAIN},
        {secret, secret, "Card", Item::LOCK_PENDING},
        {gone, gone, "", Item::LOCK_PLAIN},
        {loose, 0, "", Item::LOCK_PLAIN},
    };
    for (const Case& c : cases) {
        Select(c.selected);
        int newId = 0;
        CModalRunner::Queue([&](QDialog* d) {
            auto* form = Ctl<QComboBox>(d, "combo1001");
            auto* ok = Ctl<QPushButton>(d, "ok");
            EXPECT_EQ(form->currentText(), QString::fromLatin1(c.preselected));
            EXPECT_FALSE(ok->isEnabled());
            Ctl<QLineEdit>(d, "edit1002")->setText(QStringLiteral("Visa"));
            EXPECT_EQ(ok->isEnabled(), form->currentIndex() >= 0);
            if (form->currentIndex() < 0) {
                form->setCurrentIndex(form->findText(QStringLiteral("Card")));
                emit form->activated(form->currentIndex());
                EXPECT_TRUE(ok->isEnabled());
            }
            ok->click();
            newId = static_cast<CNewItemDlg*>(d)->m_nItemId;
            return d->result();
        });
        EXPECT_TRUE(Frame().RunCommand(ID_MENU_FILE_NEWITEM));
        Item* item = Lib().findItem(newId);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getCategoryId(), c.category);
        EXPECT_EQ(item->getFormId(), m_form->getId());
        if (c.category != 0) {
            EXPECT_EQ(item->getIcon(), Lib().findCategory(c.category)->getIcon());
        }
        EXPECT_EQ(item->getLockState(), c.lock);
        EXPECT_EQ(item->getNameFont(),
                  DLFont(DLString(u"DejaVu Sans"), 11, RGBColor(1, 2, 3), DLFont::kBold));
        EXPECT_EQ(item->getValueFont(),
                  DLFont(DLString(u"DejaVu Serif"), 13, RGBColor(4, 5, 6), DLFont::kItalic));
        EXPECT_EQ(item->getBackgroundColor(), int(RGBColor(200, 210, 220)));
        EXPECT_EQ(item->getFieldValueCount(), 0);
        ASSERT_NE(Tree().FindNodeById(newId), nullptr);
        EXPECT_EQ(Tree().currentItem(), Tree().FindNodeById(newId));
    }
}

TEST_F(CategoryDlgTest, LaidOutInEnglishAndGerman) {
    const int cat = AddCategory(u"Vault", 0, 1);
    for (bool german : {false, true}) {
        LanguageScope lang(german);
        const QString suffix = german ? QStringLiteral("-de") : QStringLiteral("-en");
        Select(cat);
        CCategoryDlg props(Doc(), CCategoryDlg::kModeProperties);
        props.Create();
        Flush();
        EXPECT_EQ(Ctl<CWrapCheckBox>(&props, "chk1006")->text(), GetLangText(u"ID_PROTECT"));
        ExpectNoCutText(&props);
        SaveShot(&props, QStringLiteral("category-dialog") + suffix);
        CNewItemDlg item(Doc());
        item.Create();
        Flush();
        ExpectNoCutText(&item);
        SaveShot(&item, QStringLiteral("new-item-dialog") + suffix);
        CChooseIconDlg icons(Doc().m_imageListSmall, 12);
        icons.Create();
        Flush();
        ExpectNoCutText(&icons);
        SaveShot(&icons, QStringLiteral("icon-chooser") + suffix);
    }
}
} // namespace
