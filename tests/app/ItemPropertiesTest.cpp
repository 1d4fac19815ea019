// The item properties sheet: what OK and Apply write (and when they write
// nothing), the name check, the colour popup, the font dialog, protection
// and the sound page.

#include "RecordDialogsFixture.h"

#include "CColorPopupWnd.h"
#include "CFileDialogSeam.h"
#include "CItemPropertiesSheet.h"
#include "CModalRunner.h"
#include "CModeListCtrl.h"
#include "CSoundPlayer.h"
#include "CViewList.h"
#include "CWrapCheckBox.h"
#include "CommandIds.h"
#include "DialogChecks.h"
#include "OpenMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {
class ItemPropertiesTest : public RecordDialogsTest {
protected:
    void SetUp() override {
        RecordDialogsTest::SetUp();
        m_cat = AddCategory(u"Cards", 0, 0);
        m_item = AddItem(u"Visa", m_cat);
        Item* item = Lib().findItem(m_item);
        item->setNameFont(DLFont(DLString(u"DejaVu Sans"), 12, RGBColor(1, 2, 3), DLFont::kBold));
        item->setValueFont(DLFont(DLString(u"DejaVu Serif"), 14, RGBColor(4, 5, 6), 0));
        item->setBackgroundColor(int(RGBColor(250, 250, 250)));
        item->setIcon(3);
        Lib().modified = false;
    }
    // Opens the sheet on the item through the Properties command; the
    // script drives it and returns the sheet's result.
    void RunSheet(const std::function<void(CItemPropertiesSheet*)>& drive) {
        Select(m_item);
        bool ran = false;
        CModalRunner::Queue([&](QDialog* d) {
            ran = true;
            auto* sheet = dynamic_cast<CItemPropertiesSheet*>(d);
            EXPECT_NE(sheet, nullptr);
            drive(sheet);
            return d->result();
        });
        EXPECT_TRUE(Frame().RunCommand(ID_MENU_VIEW_PROPERTIES));
        EXPECT_TRUE(ran);
    }
    static void Ok(QDialog* d) { Ctl<QPushButton>(d, "ok")->click(); }
    Item* TheItem() { return Lib().findItem(m_item); }
    QString WriteFile(const QString& name, int size) {
        QFile f(TempPath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'w'));
        return f.fileName();
    }
    int m_cat = 0;
    int m_item = 0;
};

TEST_F(ItemPropertiesTest, OkWithNothingTouchedWritesNothing) {
    const int32_t changed = TheItem()->getDateLastModified();
    int stored = 0;
    Doc().m_fnStoreItemEdits = [&] { ++stored; };
    RunSheet([&](CItemPropertiesSheet* s) {
        EXPECT_EQ(s->windowTitle(), GetLangText(u"STR_CAPTION_ITEMPROPERTIES") + QStringLiteral(": Visa"));
        EXPECT_FALSE(s->ApplyButton()->isEnabled());
        Doc().m_bItemFieldsEdited = true;
        Ok(s);
        EXPECT_EQ(s->result(), IDOK);
    });
    EXPECT_FALSE(Lib().isModified());
    EXPECT_EQ(TheItem()->getDateLastModified(), changed);
    EXPECT_EQ(stored, 0);
    Doc().m_fnStoreItemEdits = nullptr;
    Doc().m_bItemFieldsEdited = false;
}

TEST_F(ItemPropertiesTest, ApplyThenOkAppliesOnceAndStoresPendingEditsFirst) {
    std::vector<QString> seen; // the item's name when the pending edits were stored
    Doc().m_fnStoreItemEdits = [&] { seen.push_back(CStrConv::ToQ(TheItem()->getName())); };
    RunSheet([&](CItemPropertiesSheet* s) {
        Doc().m_bItemFieldsEdited = true;
        auto* name = Ctl<QLineEdit>(s, "edit1003");
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Gold"));
        EXPECT_TRUE(s->ApplyButton()->isEnabled());
        s->ApplyButton()->click();
        EXPECT_EQ(CStrConv::ToQ(TheItem()->getName()), QStringLiteral("Gold"));
        EXPECT_FALSE(s->ApplyButton()->isEnabled());
        EXPECT_TRUE(s->isVisible()) << "Apply leaves the sheet open";
        Lib().modified = false;
        Ok(s);
    });
    EXPECT_FALSE(Lib().isModified()) << "OK after Apply writes nothing again";
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], QStringLiteral("Visa")) << "the edit form's values go in before the sheet's";
    EXPECT_EQ(Tree().FindNodeById(m_item)->text(0), QStringLiteral("Gold"));
    Doc().m_fnStoreItemEdits = nullptr;
    Doc().m_bItemFieldsEdited = false;
}

// Properties of an item chosen in the list: the list shows the new name and
// the user's place in it stays (the item selected and current, the scroll
// position), as after a category's properties.
TEST_F(ItemPropertiesTest, PropertiesFromTheListKeepTheUsersPlace) {
    std::vector<int> ids;
    for (int i = 0; i < 250; ++i) {
        ids.push_back(AddItem(
            QStringLiteral("item%1").arg(i, 3, 10, QLatin1Char('0')).toStdU16String().c_str(), m_cat));
    }
    const int chosen = ids[150];
    Select(m_cat);
    CViewList* list = Doc().m_pListView;
    ASSERT_NE(list, nullptr);
    list->SetViewMode(1);
    Flush();
    CModeListCtrl* ctl = list->List();
    QAbstractItemView* view = ctl->CurrentView();
    Doc().m_nFocusPane = kPaneList;
    ctl->SelectRow(ctl->FindRowById(chosen));
    ASSERT_EQ(Doc().m_nCurrentId, chosen);
    view->scrollTo(ctl->Model()->index(ctl->FindRowById(chosen), 0), QAbstractItemView::PositionAtCenter);
    Flush();
    const int scroll = view->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    CModalRunner::Queue([](QDialog* d) {
        auto* name = Ctl<QLineEdit>(d, "edit1003");
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("item150 renamed"));
        Ok(d);
        return d->result();
    });
    EXPECT_TRUE(Frame().RunCommand(ID_MENU_VIEW_PROPERTIES));
    ASSERT_EQ(Doc().m_pListView, list);
    EXPECT_EQ(CStrConv::ToQ(Lib().findItem(chosen)->getName()), QStringLiteral("item150 renamed"));
    const int row = ctl->FindRowById(chosen);
    ASSERT_GE(row, 0);
    EXPECT_EQ(ctl->RowText(row), QStringLiteral("item150 renamed"));
    EXPECT_EQ(ctl->SelectedRow(), row);
    EXPECT_EQ(Doc().m_nCurrentId, chosen);
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);
}

TEST_F(ItemPropertiesTest, EmptyNameKeepsTheSheetOnTheOptionsPage) {
    RunSheet([&](CItemPropertiesSheet* s) {
        auto* name = Ctl<QLineEdit>(s, "edit1003");
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Delete);
        Ctl<QTabWidget>(s, "tabs")->setCurrentIndex(1);
        EXPECT_EQ(s->GetActiveIndex(), 0);
        EXPECT_EQ(Ctl<QTabWidget>(s, "tabs")->currentIndex(), 0);
        Ok(s);
        EXPECT_TRUE(s->isVisible());
        ASSERT_EQ(CMessageBox::Log().size(), 2u);
        EXPECT_EQ(CMessageBox::Log()[1].text, GetLangText(u"STR_ITEMPROPERTIES_WARNING_ITEMNAME"));
        EXPECT_EQ(CMessageBox::Log()[1].caption, CMessageBox::AppTitle());
        EXPECT_EQ(CMessageBox::Log()[1].type, unsigned(MB_OK | MB_ICONEXCLAMATION));
        s->OnCancel();
    });
    EXPECT_EQ(CStrConv::ToQ(TheItem()->getName()), QStringLiteral("Visa"));
}

// The tab of another page clicked while the name is empty: the warning shows over the Options page,
// and the sheet stays there.
TEST_F(ItemPropertiesTest, TheRefusingPageStaysInFrontWhileItsWarningIsOpen) {
    RunSheet([&](CItemPropertiesSheet* s) {
        auto* name = Ctl<QLineEdit>(s, "edit1003");
        name->clear();
        auto* tabs = Ctl<QTabWidget>(s, "tabs");
        OpenMessageBox open([&](QMessageBox* box) {
            EXPECT_EQ(box->text(), GetLangText(u"STR_ITEMPROPERTIES_WARNING_ITEMNAME"));
            EXPECT_EQ(tabs->currentIndex(), 0);
            EXPECT_TRUE(s->GetPage(0)->isVisible());
            EXPECT_FALSE(s->GetPage(1)->isVisible());
        });
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        EXPECT_TRUE(open.Seen());
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_EQ(s->GetActiveIndex(), 0);
        EXPECT_FALSE(s->GetPage(1)->isVisible());
        // With a name the switch goes through.
        QTest::keyClicks(name, QStringLiteral("Gold"));
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        EXPECT_EQ(s->GetActiveIndex(), 1);
        EXPECT_TRUE(s->GetPage(1)->isVisible());
        s->OnCancel();
    });
}

TEST_F(ItemPropertiesTest, BackgroundColourPopup) {
    const COLORREF start = RGBColor(250, 250, 250);
    for (bool accept : {false, true}) {
        RunSheet([&](CItemPropertiesSheet* s) {
            Ctl<QPushButton>(s, "btn1058")->click();
            CColorPopupWnd* popup = s->m_optPage.GetPopup();
            ASSERT_NE(popup, nullptr);
            QTest::keyClick(popup, Qt::Key_Down);  // the "More color" cell
            QTest::keyClick(popup, Qt::Key_Down);  // "Automatic"
            QTest::keyClick(popup, Qt::Key_Down);  // Black
            QTest::keyClick(popup, Qt::Key_Right); // Brown
            EXPECT_EQ(s->m_optPage.GetBackground(), RGBColor(165, 42, 0)) << "the buttons preview the colour";
            QTest::keyClick(popup, accept ? Qt::Key_Return : Qt::Key_Escape);
            EXPECT_EQ(s->m_optPage.GetBackground(), accept ? RGBColor(165, 42, 0) : start);
            EXPECT_EQ(s->m_optPage.IsModified(), accept);
            Ok(s);
        });
        EXPECT_EQ(COLORREF(TheItem()->getBackgroundColor()), accept ? RGBColor(165, 42, 0) : start);
        EXPECT_EQ(Lib().isModified(), accept);
    }
}

TEST_F(ItemPropertiesTest, FontDialogFillsTheFontAndCaption) {
    EXPECT_EQ(CItemPropOptPage::FontCaption(DLFont(DLString(), 12, 0, 0)), QStringLiteral(" 12"));
    RunSheet([&](CItemPropertiesSheet* s) {
        auto* label = Ctl<QPushButton>(s, "btn1072");
        EXPECT_EQ(label->text(), QStringLiteral("DejaVu Sans 12"));
        CModalRunner::Queue([](QDialog* d) {
            auto* dlg = static_cast<CFontColorDlg*>(d);
            EXPECT_EQ(Ctl<QComboBox>(d, "combo1126")->currentText(), QStringLiteral("12"));
            EXPECT_TRUE(Ctl<QCheckBox>(d, "chk1127")->isChecked());
            Ctl<QComboBox>(d, "combo1126")->setEditText(QStringLiteral("20"));
            Ctl<QCheckBox>(d, "chk1127")->click();
            Ctl<QCheckBox>(d, "chk1131")->click();
            dlg->OnOK();
            return d->result();
        });
        label->click();
        EXPECT_EQ(label->text(), QStringLiteral("DejaVu Sans 20"));
        EXPECT_EQ(label->font().pixelSize(), 16) << "captions are drawn at one height";
        // Cancel in the font dialog changes nothing.
        CModalRunner::Queue([](QDialog*) { return IDCANCEL; });
        Ctl<QPushButton>(s, "btn1074")->click();
        Ok(s);
    });
    EXPECT_EQ(TheItem()->getNameFont(),
              DLFont(DLString(u"DejaVu Sans"), 20, RGBColor(1, 2, 3), DLFont::kUnderline));
    EXPECT_EQ(TheItem()->getValueFont(), DLFont(DLString(u"DejaVu Serif"), 14, RGBColor(4, 5, 6), 0));
}

TEST_F(ItemPropertiesTest, ProtectFollowsTheItemsOwnCategory) {
    const int secret = AddCategory(u"Secret", 0, 1);
    const int inSecret = AddItem(u"pin", secret, Item::LOCK_PENDING);
    struct Case {
        int item;
        bool checked, enabled;
    } const cases[] = {{m_item, false, true}, {inSecret, true, false}};
    for (const Case& c : cases) {
        m_item = c.item;
        RunSheet([&](CItemPropertiesSheet* s) {
            auto* protect = Ctl<CWrapCheckBox>(s, "chk1071");
            EXPECT_EQ(protect->Box()->isChecked(), c.checked);
            EXPECT_EQ(protect->Box()->isEnabled(), c.enabled);
            s->OnCancel();
        });
    }
    // Protecting a plain item: something is encrypted and the password is
    // held, so no dialog; OK marks the item for encryption.
    m_item = cases[0].item;
    RunSheet([&](CItemPropertiesSheet* s) {
        Ctl<CWrapCheckBox>(s, "chk1071")->Box()->click();
        EXPECT_TRUE(s->m_optPage.IsModified());
        Ok(s);
    });
    EXPECT_EQ(CModalRunner::UnexpectedCount(), 0);
    EXPECT_NE(TheItem()->getLockState(), Item::LOCK_PLAIN);
}

// An item directly under the archive's root, in an archive with nothing
// protected yet: the first password is set and OK protects the item.
TEST_F(ItemPropertiesTest, ARootItemIsProtectedWithTheFirstPassword) {
    m_item = AddItem(u"Loose", 0);
    ASSERT_FALSE(Lib().isAnythingEncrypted());
    RunSheet([&](CItemPropertiesSheet* s) {
        CModalRunner::Queue([](QDialog* d) {
            Ctl<QLineEdit>(d, "edit1118")->setText(QStringLiteral("first"));
            Ctl<QLineEdit>(d, "edit1038")->setText(QStringLiteral("first"));
            Ok(d);
            return d->result();
        });
        Ctl<CWrapCheckBox>(s, "chk1071")->Box()->click();
        EXPECT_EQ(CModalRunner::PendingScripts(), 0);
        Ok(s);
    });
    EXPECT_TRUE(Lib().hasPassword());
    EXPECT_EQ(TheItem()->getLockState(), Item::LOCK_PENDING);
    EXPECT_TRUE(Lib().isModified());
}

TEST_F(ItemPropertiesTest, SoundIsReplacedOnlyByAnAcceptedFile) {
    int err = 0;
    const int oldSound =
        Lib().addFileFromDisk(CStrConv::ToDL(WriteFile(QStringLiteral("old.wav"), 100)), &err);
    ASSERT_EQ(err, 0);
    TheItem()->setSound(oldSound);
    const QString tooBig = WriteFile(QStringLiteral("big.wav"), 500001);
    const QString fits = WriteFile(QStringLiteral("new.wav"), 500000);

    RunSheet([&](CItemPropertiesSheet* s) {
        s->SetActivePage(1);
        EXPECT_EQ(Ctl<QLineEdit>(s, "edit1080")->text(), QStringLiteral("old.wav"));
        CFileDialogSeam::QueueAnswer(tooBig);
        Ctl<QPushButton>(s, "btn1083")->click();
        EXPECT_EQ(Ctl<QLineEdit>(s, "edit1080")->text(), QStringLiteral("big.wav"));
        ASSERT_FALSE(CSoundPlayer::Log().empty());
        EXPECT_EQ(CSoundPlayer::Log().back().path, tooBig) << "the chosen file is played";
        CMessageBox::QueueAnswer(IDOK);
        Ok(s);
        EXPECT_EQ(CMessageBox::Log().size(), 1u);
        EXPECT_EQ(CMessageBox::Log()[0].text, GetLangText(u"STR_ERROR_INSWAV"));
    });
    EXPECT_EQ(TheItem()->getSound(), oldSound) << "a refused file keeps the old sound";

    RunSheet([&](CItemPropertiesSheet* s) {
        s->SetActivePage(1);
        CFileDialogSeam::QueueAnswer(fits);
        Ctl<QPushButton>(s, "btn1083")->click();
        Ok(s);
    });
    const int newSound = TheItem()->getSound();
    EXPECT_NE(newSound, 0);
    EXPECT_NE(newSound, oldSound);
    EXPECT_EQ(CStrConv::ToQ(TheItem()->getSoundName(nullptr)), QStringLiteral("new.wav"));

    RunSheet([&](CItemPropertiesSheet* s) {
        s->SetActivePage(1);
        Ctl<QPushButton>(s, "btn1077")->click();
        EXPECT_EQ(Ctl<QLineEdit>(s, "edit1080")->text(), GetLangText(u"STR_NONE"));
        EXPECT_FALSE(Ctl<QPushButton>(s, "btn1081")->isEnabled());
        EXPECT_FALSE(Ctl<QPushButton>(s, "btn1082")->isEnabled());
        Ok(s);
    });
    EXPECT_EQ(TheItem()->getSound(), 0);
    RunSheet([&](CItemPropertiesSheet* s) {
        s->SetActivePage(1);
        EXPECT_FALSE(Ctl<QPushButton>(s, "btn1081")->isEnabled());
        CFileDialogSeam::QueueAnswer(fits);
        Ctl<QPushButton>(s, "btn1083")->click();
        EXPECT_TRUE(Ctl<QPushButton>(s, "btn1081")->isEnabled());
        EXPECT_TRUE(Ctl<QPushButton>(s, "btn1082")->isEnabled());
        s->OnCancel();
    });
    EXPECT_EQ(TheItem()->getSound(), 0) << "Cancel adds nothing";
}

TEST_F(ItemPropertiesTest, LaidOutInEnglishAndGerman) {
    for (bool german : {false, true}) {
        LanguageScope lang(german);
        const QString suffix = german ? QStringLiteral("-de") : QStringLiteral("-en");
        CItemPropertiesSheet sheet(Doc(), m_item,
                                   GetLangText(u"STR_CAPTION_ITEMPROPERTIES") + QStringLiteral(": Visa"));
        sheet.Create();
        Flush();
        ExpectNoCutText(&sheet);
        SaveShot(&sheet, QStringLiteral("item-properties-options") + suffix);
        // The icon box lies inside its page, and its frame shows on all four sides against the page.
        auto* icon = Ctl<QLabel>(&sheet, "icon1008");
        const QRect page(sheet.GetPage(0)->mapTo(&sheet, QPoint(0, 0)), sheet.GetPage(0)->size());
        const QRect box(icon->mapTo(&sheet, QPoint(0, 0)), icon->size());
        EXPECT_TRUE(page.adjusted(2, 2, -2, -2).contains(box)) << suffix.toStdString();
        const QImage shot = sheet.grab().toImage();
        const QPoint c = box.center();
        const struct {
            QPoint edge, outside;
        } edges[] = {
            {{box.left(), c.y()}, {box.left() - 1, c.y()}},
            {{box.right(), c.y()}, {box.right() + 1, c.y()}},
            {{c.x(), box.top()}, {c.x(), box.top() - 1}},
            {{c.x(), box.bottom()}, {c.x(), box.bottom() + 1}},
        };
        for (const auto& e : edges) {
            EXPECT_GE(std::abs(qGray(shot.pixel(e.edge)) - qGray(shot.pixel(e.outside))), 40)
                << "edge at " << e.edge.x() << "," << e.edge.y();
        }
        sheet.SetActivePage(1);
        Flush();
        ExpectNoCutText(&sheet);
        SaveShot(&sheet, QStringLiteral("item-properties-sound") + suffix);
    }
}
} // namespace
