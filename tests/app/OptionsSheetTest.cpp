// The options sheet: the General page (language preview and Cancel, timers,
// skin, the auto-lock password gate, empty minutes) and the Colours page
// (entries, popup preview, font effects, reset), through the seams.

#include "GuiTest.h"

#include "CAppFolders.h"
#include "CColorPopupWnd.h"
#include "CColorRef.h"
#include "CGeneralPropertiesSheet.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CSettingsStore.h"
#include "CSkinDispatch.h"
#include "CStrConv.h"
#include "CUpDownCtrl.h"
#include "CommandIds.h"
#include "DialogChecks.h"
#include "LangText.h"
#include "OpenMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
// Writes the text as UTF-16 in host byte order, behind a U+FEFF byte order mark. Each QString unit
// is two bytes, so the byte count is content.size() * 2, mark included. If the open fails,
// ASSERT_TRUE returns early and nothing is written.
void WriteUtf16(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QString content = QStringLiteral("\xFEFF") + text;
    f.write(reinterpret_cast<const char*>(content.utf16()), content.size() * 2);
}

// Before each test this fixture writes two small language files and one skin, then builds a fresh
// app whose global tables and document start in the default language.
class OptionsSheetTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        QDir().mkpath(CAppFolders::Language());
        // Test.lng has no ID_BTN_APPLY entry. CancelBringsBackTheLanguageInForce relies on that
        // gap when it expects the English Apply text while Testish is previewed.
        WriteUtf16(CAppFolders::Language() + "Test.lng",
                   "LANGUAGE_NAME=Testish\r\nID_GROUP_GENERAL=Allgemein :\r\nSTR_CAPTION_COLOR=Farbe\r\n"
                   "ID_BTN_OK=&Gut\r\nID_BTN_CANCEL=A&bbrechen\r\n");
        // Other.lng changes only the General group's title. It serves as the second preview on top
        // of an applied Testish.
        WriteUtf16(CAppFolders::Language() + "Other.lng",
                   "LANGUAGE_NAME=Otherish\r\nID_GROUP_GENERAL=Other :\r\n");
        // Writing one skin file gives the skin combo two entries: the no-skin name plus Plain.
        // SkinChoiceSetsTheCaption counts them.
        QDir().mkpath(CAppFolders::Skins());
        QFile skin(CAppFolders::Skins() + "Plain.skf");
        ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
        skin.write("QWidget { }");
        skin.close();
        // This runs before the app is built, so an options file already exists when the app
        // starts. OkWithoutChangesWritesNothing checks that it was not empty.
        StoreReturningUserOptions();
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_TRUE(m_app->InitInstance());
        Flush();
        // The global tables and the document's language are reset after InitInstance. Each test
        // then starts in English, whatever language the stored options name.
        g_Lang() = DLLang();
        Doc().m_lang.clear();
        Doc().CopyLanguageToGlobal();
    }
    void TearDown() override {
        // The sheet is released before the app it was built over.
        m_sheet.reset();
        m_app.reset();
        // A preview left open by a failing test could otherwise carry its tables into the next
        // test.
        g_Lang() = DLLang();
        GuiTest::TearDown();
    }
    CQuorvaneDoc& Doc() { return *m_app->GetDoc(); }
    CMainFrame& Frame() { return *m_app->GetFrame(); }
    // Each call replaces the previous sheet. The caption is looked up in whatever language is in
    // force at that moment, and page chooses the tab it opens on.
    CGeneralPropertiesSheet& Open(int page = 0) {
        m_sheet =
            std::make_unique<CGeneralPropertiesSheet>(GetLangText(u"STR_CAPTION_OPTIONS"), nullptr, page);
        m_sheet->Create();
        Flush();
        return *m_sheet;
    }
    // Finds a control by object name. A missing name records a failure that names it, and the
    // function returns null.
    template <class T> T* Ctl(const char* name) {
        T* w = m_sheet->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand. This runs
    // the sheet's handler as a user's pick would. If the text is absent, ASSERT_GE returns before
    // anything changes.
    void Choose(QComboBox* box, const QString& text) {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    }
    QString OptionsFileText() const {
        QFile f(CSettingsStore::Path());
        // Returns an empty string when the file cannot be opened, for example after it has been
        // removed.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString GeneralTitle() { return Ctl<QGroupBox>("grp1057")->title(); }
    // The shipped German language file among the installed languages.
    void InstallGerman() {
        // Copies the German file from the source tree and then reloads the document's language
        // list, so that "Deutsch" is offered in combo1008.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/runtime/Language/Deutsch.lng"),
                                CAppFolders::Language() + QStringLiteral("Deutsch.lng")));
        Doc().LoadLanguage();
    }

    std::unique_ptr<CQuorvaneApp> m_app;
    std::unique_ptr<CGeneralPropertiesSheet> m_sheet;
};

TEST_F(OptionsSheetTest, OptionsCommandRunsTheSheet) {
    // The Options command runs the sheet modally. This script checks the caption and tab texts and
    // answers Cancel; the counts below prove the script was used and no other dialog appeared.
    CModalRunner::Queue([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Options");
        auto* tabs = d->findChild<QTabWidget*>("tabs");
        EXPECT_EQ(tabs->tabText(0), "General");
        EXPECT_EQ(tabs->tabText(1), "Color");
        return IDCANCEL;
    });
    Frame().RunCommand(ID_MENU_TOOLS_OPTIONS);
    EXPECT_EQ(CModalRunner::PendingScripts(), 0);
    EXPECT_EQ(CModalRunner::UnexpectedCount(), 0);
}

TEST_F(OptionsSheetTest, CancelBringsBackTheLanguageInForce) {
    // A preview, then Cancel: the page, the tabs, the sheet's buttons and
    // every lookup go back.
    Open();
    EXPECT_EQ(Ctl<QPushButton>("ok")->text(), "OK");
    EXPECT_EQ(Ctl<QPushButton>("cancel")->text(), "Cancel");
    // Picking Testish previews it at once. The page, the tab titles, the sheet's buttons and
    // GetLangText all switch before anything is applied.
    Choose(Ctl<QComboBox>("combo1008"), "Testish");
    EXPECT_EQ(GeneralTitle(), "Allgemein :");
    EXPECT_EQ(m_sheet->GetPageTitle(1), "Farbe");
    EXPECT_EQ(Ctl<QPushButton>("ok")->text(), "Gut");
    EXPECT_EQ(Ctl<QPushButton>("cancel")->text(), "Abbrechen");
    EXPECT_EQ(Ctl<QPushButton>("apply")->text(), "Appl&y"); // Testish has no text for it
    EXPECT_EQ(GetLangText(u"ID_GROUP_GENERAL"), "Allgemein :");
    m_sheet->OnCancel();
    // Cancel after a preview reloads the language in force, here the default. The document's
    // language name never changed.
    EXPECT_EQ(GetLangText(u"ID_GROUP_GENERAL"), "General :");
    EXPECT_EQ(Doc().m_strLanguageName, COptions::DefaultLanguageName());

    // Applied, then another preview, then Cancel: the applied one stays.
    Open();
    Choose(Ctl<QComboBox>("combo1008"), "Testish");
    // Apply commits Testish. The later Cancel therefore undoes only the Otherish preview and
    // restores Testish, not English.
    ASSERT_TRUE(m_sheet->Apply());
    EXPECT_EQ(Doc().m_strLanguageName, "Testish");
    Choose(Ctl<QComboBox>("combo1008"), "Otherish");
    EXPECT_EQ(GetLangText(u"ID_GROUP_GENERAL"), "Other :");
    m_sheet->OnCancel();
    EXPECT_EQ(GetLangText(u"ID_GROUP_GENERAL"), "Allgemein :");

    // No preview: Cancel leaves the tables alone, even when the option names
    // another language than the one loaded.
    Doc().m_strLanguageName = "Otherish";
    Open();
    m_sheet->OnCancel();
    EXPECT_EQ(GetLangText(u"ID_GROUP_GENERAL"), "Allgemein :");
}

TEST_F(OptionsSheetTest, OkWithoutChangesWritesNothing) {
    // Auto-save is off, so OK has no timer to start. Because the file is removed, any write would
    // bring it back, which the test would catch.
    Doc().m_bAutoSave = false;
    const QString before = OptionsFileText();
    QFile::remove(CSettingsStore::Path());
    Open();
    EXPECT_FALSE(m_sheet->ApplyButton()->isEnabled());
    m_sheet->OnOK();
    EXPECT_EQ(m_sheet->result(), IDOK);
    EXPECT_FALSE(QFileInfo::exists(CSettingsStore::Path()));
    EXPECT_FALSE(Frame().IsTimerRunning(kAutoSaveTimer));
    // This proves the file existed before removal, so its absence afterwards comes from OnOK
    // writing nothing.
    EXPECT_FALSE(before.isEmpty());
}

TEST_F(OptionsSheetTest, TimersFollowTheBoxesAndMinutesAreClamped) {
    Open();
    // Clicking turns auto-save on from off. The minutes "0" are clamped to 1 on OK, and the timer
    // starts.
    Ctl<QCheckBox>("chk1026")->click();
    Ctl<QLineEdit>("edit1028")->setText("0");
    EXPECT_TRUE(m_sheet->ApplyButton()->isEnabled());
    m_sheet->OnOK();
    EXPECT_TRUE(Doc().m_bAutoSave);
    EXPECT_EQ(Doc().m_nAutoSaveMinutes, 1);
    EXPECT_TRUE(Frame().IsTimerRunning(kAutoSaveTimer));
    EXPECT_TRUE(OptionsFileText().contains("AutoSave"));

    const struct {
        const char* text;
        int minutes;
    } kCases[] = {{"0", 1}, {"", 1}, {"7", 7}, {"05", 5}, {"99", 99}, {"12x", 12}};
    for (const auto& c : kCases) {
        EXPECT_EQ(CGeneralPropGenPage::MinutesFromText(QString::fromLatin1(c.text)), c.minutes) << c.text;
    }
}

TEST_F(OptionsSheetTest, UpDownStepsWithinTheRange) {
    Open();
    auto* edit = Ctl<QLineEdit>("edit1028");
    auto* spin = Ctl<CUpDownCtrl>("spin1029");
    edit->setText("99");
    // At 99 a step up leaves the text unchanged, the top of the range. From 2, two steps down stop
    // at 1: the second step has no effect.
    spin->Step(1);
    EXPECT_EQ(edit->text(), "99");
    edit->setText("2");
    spin->Step(-1);
    spin->Step(-1);
    EXPECT_EQ(edit->text(), "1");
    // Edits made through the spin control count as changes and enable Apply.
    EXPECT_TRUE(m_sheet->ApplyButton()->isEnabled());
}

TEST_F(OptionsSheetTest, EmptyMinutesKeepTheUserOnThePage) {
    Doc().m_nAutoLockMinutes = 12;
    Open();
    Ctl<QLineEdit>("edit1033")->clear();
    const size_t shown = CMessageBox::Log().size();
    // The scripted message box takes this answer. The Log records what it would have shown.
    CMessageBox::QueueAnswer(IDOK);
    // An empty auto-lock field refuses the page change. One message is shown, the sheet stays on
    // page 0, and the field is refilled with the previous 12. After that, switching succeeds.
    EXPECT_FALSE(m_sheet->SetActivePage(1));
    EXPECT_EQ(m_sheet->GetActiveIndex(), 0);
    ASSERT_EQ(CMessageBox::Log().size(), shown + 1);
    EXPECT_EQ(CMessageBox::Log().back().text, "The number of minutes is not entered for  Auto Lock");
    EXPECT_EQ(Ctl<QLineEdit>("edit1033")->text(), "12");
    EXPECT_TRUE(m_sheet->SetActivePage(1));

    // While the message is open, the General page is still the one in front.
    EXPECT_TRUE(m_sheet->SetActivePage(0));
    Ctl<QLineEdit>("edit1033")->clear();
    auto* tabs = Ctl<QTabWidget>("tabs");
    // Here the message box comes up for real. The check runs while it is open, proving the General
    // page is still in front, and its default button then closes it.
    OpenMessageBox open([&](QMessageBox*) {
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_TRUE(m_sheet->GetPage(0)->isVisible());
        EXPECT_FALSE(m_sheet->GetPage(1)->isVisible());
    });
    // Clicks the centre of the second tab, as a user would, instead of calling SetActivePage.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_TRUE(open.Seen());
    EXPECT_EQ(m_sheet->GetActiveIndex(), 0);
    EXPECT_FALSE(m_sheet->GetPage(1)->isVisible());
}

TEST_F(OptionsSheetTest, SkinChoiceSetsTheCaption) {
    Open();
    auto* skins = Ctl<QComboBox>("combo1076");
    EXPECT_EQ(skins->count(), 2);
    Choose(skins, "Plain");
    m_sheet->Apply();
    EXPECT_EQ(Doc().m_strSkinName, "Plain");
    // Under a skin the frame caption is padded with leading spaces. With the no-skin name it is
    // the bare app name again.
    EXPECT_EQ(Frame().windowTitle(), "     Quorvane");
    Choose(skins, COptions::NoSkinName());
    m_sheet->OnOK();
    EXPECT_EQ(Doc().m_strSkinName, COptions::NoSkinName());
    EXPECT_EQ(Frame().windowTitle(), "Quorvane");
}

TEST_F(OptionsSheetTest, AutoLockGateCancelledRevertsTheBox) {
    DataLib& lib = Doc().m_dataLib;
    Form* form = lib.getForms()[0];
    // Adds an encrypted category holding one locked item, so hasLockedItems is true and the
    // auto-lock box is enabled.
    auto* cat = new Category(&lib);
    cat->setId(lib.newId(DLObject::KIND_CATEGORY));
    cat->setName(DLString(u"Secret"));
    cat->setDefaultForm(form->getId());
    cat->setEncrypted(1, false);
    ASSERT_EQ(lib.addObject(cat), 0);
    auto* item = new Item(&lib);
    item->setId(lib.newId(DLObject::KIND_ITEM));
    item->setName(DLString(u"pin"));
    item->setForm(form->getId());
    item->setCategory(cat->getId());
    item->setLockState(Item::LOCK_LOCKED);
    item->setEncryptedData("QUJD");
    ASSERT_EQ(lib.addObject(item), 0);
    ASSERT_TRUE(lib.hasLockedItems());
    Doc().m_bAutoLock = false;

    Open();
    auto* box = Ctl<QCheckBox>("chk1032");
    EXPECT_TRUE(box->isEnabled());
    // Clicking the box opens a dialog, scripted here to be cancelled. The box goes back to
    // unchecked, and the page records no change.
    CModalRunner::Queue([](QDialog*) { return IDCANCEL; });
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(m_sheet->m_pageGeneral.IsChanged());
    EXPECT_EQ(CModalRunner::PendingScripts(), 0);
}

TEST_F(OptionsSheetTest, AutoLockNeedsSomethingEncrypted) {
    ASSERT_FALSE(Doc().m_dataLib.isAnythingEncrypted());
    Doc().m_bAutoLock = true;
    Open();
    // With nothing encrypted the auto-lock box is disabled. OK after an unrelated change (chk1010)
    // keeps the stored true.
    EXPECT_FALSE(Ctl<QCheckBox>("chk1032")->isEnabled());
    Ctl<QCheckBox>("chk1010")->click();
    m_sheet->OnOK();
    EXPECT_TRUE(Doc().m_bAutoLock);
}

TEST_F(OptionsSheetTest, ColourEntriesSwatchesAndPreview) {
    Open(1);
    CGeneralPropColorPage& page = m_sheet->m_pageColor;
    auto* list = Ctl<QListWidget>("list1025");
    // The list has eight entries, background first. On that entry there is no preview text, the
    // text swatch is 0xC0C0C0, and only btn1042 of the three buttons is enabled.
    ASSERT_EQ(list->count(), 8);
    EXPECT_EQ(list->item(0)->text(), "Background color");
    EXPECT_EQ(page.GetCurrentEntry(), CGeneralPropColorPage::kBackground);
    EXPECT_TRUE(page.GetPreviewText().isEmpty());
    EXPECT_EQ(page.GetTextSwatch(), 0xC0C0C0u);
    EXPECT_FALSE(Ctl<QPushButton>("btn1040")->isEnabled());
    EXPECT_TRUE(Ctl<QPushButton>("btn1042")->isEnabled());
    EXPECT_FALSE(Ctl<QPushButton>("btn1045")->isEnabled());

    page.SelectEntry(CGeneralPropColorPage::kValueFont);
    // For a font entry the preview reads face, two spaces, then size, and the text swatch takes
    // the font's colour. The font button (btn1045) becomes enabled.
    EXPECT_EQ(page.GetPreviewText(),
              QStringLiteral("%1  %2").arg(Doc().m_fontPreddefValue.face).arg(Doc().m_fontPreddefValue.size));
    EXPECT_EQ(page.GetTextSwatch(), Doc().m_fontPreddefValue.color);
    EXPECT_TRUE(Ctl<QPushButton>("btn1045")->isEnabled());
}

TEST_F(OptionsSheetTest, PopupPreviewsAndEscapeRestores) {
    Open(1);
    CGeneralPropColorPage& page = m_sheet->m_pageColor;
    const COLORREF start = Doc().m_clrBackGround;
    page.OnBackgroundColor();
    ASSERT_NE(page.GetPopup(), nullptr);
    // Emitting selChange previews a colour without committing it. COLORREF holds red in its low
    // byte, so 0x112233 appears as QColor(0x33, 0x22, 0x11) in the list's Base colour.
    Q_EMIT page.GetPopup()->selChange(0x112233);
    EXPECT_EQ(page.GetBackgroundSwatch(), 0x112233u);
    EXPECT_EQ(Ctl<QListWidget>("list1025")->palette().color(QPalette::Base), QColor(0x33, 0x22, 0x11));
    // Cancelling the popup restores the starting swatch and leaves the page unchanged. Flush lets
    // the close be processed before the checks.
    page.GetPopup()->Cancel();
    Flush();
    EXPECT_EQ(page.GetBackgroundSwatch(), start);
    EXPECT_FALSE(page.IsChanged());

    // A cell taken with the keyboard is the new background, of the tree too.
    page.OnBackgroundColor();
    // (The first move may land on the "automatic" cell, the default colour.)
    for (int i = 0; i < 3 && page.GetPopup()->GetColour() == start; ++i) {
        QTest::keyClick(page.GetPopup(), Qt::Key_Right);
    }
    const COLORREF chosen = page.GetPopup()->GetColour();
    ASSERT_NE(chosen, start);
    // Accept commits the colour to the page. OK then writes it to the document and repaints the
    // tree's Base with it.
    page.GetPopup()->Accept();
    Flush();
    EXPECT_TRUE(page.IsChanged());
    m_sheet->OnOK();
    EXPECT_EQ(Doc().m_clrBackGround, chosen);
    EXPECT_EQ(Doc().m_pTreeCtrl->palette().color(QPalette::Base), CColorRef::ToQColor(chosen));
}

TEST_F(OptionsSheetTest, FontWithBoldAndUnderlineStoresEffect10) {
    Open(1);
    CGeneralPropColorPage& page = m_sheet->m_pageColor;
    // The label font entry edits m_fontPreddefField, which is the field checked at the end.
    page.SelectEntry(CGeneralPropColorPage::kLabelFont);
    // The script ticks two effect boxes and clicks OK, then returns the dialog's own result. The
    // test expects the sheet's OK to store the pair as effect 10.
    CModalRunner::Queue([](QDialog* d) {
        d->findChild<QCheckBox*>("chk1127")->setChecked(true);
        d->findChild<QCheckBox*>("chk1131")->setChecked(true);
        d->findChild<QPushButton*>("ok")->click();
        return d->result();
    });
    page.OnFont();
    m_sheet->OnOK();
    EXPECT_EQ(Doc().m_fontPreddefField.effect, 10);
}

TEST_F(OptionsSheetTest, ResetThenCancelOrOk) {
    Doc().m_clrBackGround = 0x010203;
    Doc().m_fontPreddefValue.size = 30;
    Open(1);
    // Reset changes only the page, so Cancel keeps the document's odd values. After a reset
    // followed by OK, they equal a fresh COptions given default settings.
    m_sheet->m_pageColor.OnResetColors();
    m_sheet->OnCancel();
    EXPECT_EQ(Doc().m_clrBackGround, 0x010203u);
    EXPECT_EQ(Doc().m_fontPreddefValue.size, 30);

    Open(1);
    m_sheet->m_pageColor.OnResetColors();
    m_sheet->OnOK();
    COptions defaults;
    defaults.SetDefaultSettings(CAppFolders::AppDir());
    EXPECT_EQ(Doc().m_clrBackGround, defaults.m_clrBackGround);
    EXPECT_EQ(Doc().m_fontPreddefValue, defaults.m_fontPreddefValue);
    EXPECT_EQ(Doc().m_pTreeCtrl->palette().color(QPalette::Base),
              QColor(GetRValue(defaults.m_clrBackGround), GetGValue(defaults.m_clrBackGround),
                     GetBValue(defaults.m_clrBackGround)));
}

TEST_F(OptionsSheetTest, LaidOutInEnglishAndGerman) {
    for (bool german : {false, true}) {
        // Both pages are laid out in each language. Each is checked for cut-off text and saved as
        // a shot, then cancelled so the language scope ends cleanly.
        LanguageScope lang(german);
        for (int page : {0, 1}) {
            Open(page);
            m_sheet->show();
            m_sheet->adjustSize();
            Flush();
            ExpectNoCutText(m_sheet.get());
            SaveShot(
                m_sheet.get(),
                QStringLiteral("options-%1-%2").arg(page == 0 ? "general" : "colours", german ? "de" : "en"));
            m_sheet->OnCancel();
        }
    }
}
} // namespace

namespace {
// A language only previewed on the General page leaves the frame as it was:
// the toolbar's labels and the status text follow it once OK applies it.
TEST_F(OptionsSheetTest, PreviewChangesTheSheetOnly) {
    InstallGerman();
    // Refreshes the toolbars, runs the idle handler and sets the idle message, then flushes. This
    // gives the frame every chance to pick up a changed language.
    const auto idle = [&] {
        Frame().UpdateToolBars();
        Frame().OnEnterIdle();
        Frame().SetMessageId(AFX_IDS_IDLEMESSAGE);
        Flush();
    };
    idle();
    const QStringList labels = Frame().ToolBarLabels();
    const QString status = Frame().MessageText();
    // Label 9 belongs to the lock/unlock archive command. After Apply it must match the German
    // lookup of the same key.
    ASSERT_EQ(labels[9], GetLangText(u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE"));
    Open();
    Choose(Ctl<QComboBox>("combo1008"), "Deutsch");
    // The preview has switched the lookup tables, yet the frame keeps its labels and status text
    // until Apply.
    EXPECT_EQ(GetLangText(u"ID_IDLE"), "Bereit");
    idle();
    EXPECT_EQ(Frame().ToolBarLabels(), labels);
    EXPECT_EQ(Frame().MessageText(), status);
    m_sheet->OnCancel();
    idle();
    EXPECT_EQ(Frame().ToolBarLabels(), labels);
    // Applied: the whole frame follows.
    Open();
    Choose(Ctl<QComboBox>("combo1008"), "Deutsch");
    ASSERT_TRUE(m_sheet->Apply());
    idle();
    EXPECT_EQ(Frame().ToolBarLabels()[9], GetLangText(u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE"));
    // The first label differing after Apply shows that the whole toolbar was relabelled, not just
    // one button.
    EXPECT_NE(Frame().ToolBarLabels()[0], labels[0]);
    EXPECT_EQ(Frame().MessageText(), "Bereit");
}
} // namespace

namespace {
// The open sheet is one window in one language: a preview gives its caption
// the new language with its pages, Cancel takes it back, Apply keeps it.
// Turning from page to page never changes the sheet's size, in either
// language and whichever page it opened on.
TEST_F(OptionsSheetTest, TheWholeSheetFollowsAPreviewAndKeepsItsSizeFromPageToPage) {
    InstallGerman();
    // Visits the other page, the first, then the other again. After each turn the size must equal
    // the size measured on entry.
    const auto turnPages = [&](int first) {
        const QSize size = m_sheet->size();
        for (int page : {1 - first, first, 1 - first}) {
            ASSERT_TRUE(m_sheet->SetActivePage(page));
            Flush();
            EXPECT_EQ(m_sheet->size(), size) << "opened on page " << first << ", turned to " << page << " in "
                                             << m_sheet->windowTitle().toStdString();
        }
    };
    for (int first : {0, 1}) {
        Open(first);
        EXPECT_EQ(m_sheet->windowTitle(), "Options");
        turnPages(first);
        ASSERT_TRUE(m_sheet->SetActivePage(0));
        Choose(Ctl<QComboBox>("combo1008"), "Deutsch");
        Flush();
        EXPECT_EQ(m_sheet->windowTitle(), "Optionen");
        // Page 0 is active after the preview, so the turns start from it.
        turnPages(0);
        m_sheet->OnCancel();
        EXPECT_EQ(m_sheet->windowTitle(), "Options");
    }
    Open();
    Choose(Ctl<QComboBox>("combo1008"), "Deutsch");
    ASSERT_TRUE(m_sheet->Apply());
    Flush();
    EXPECT_EQ(m_sheet->windowTitle(), "Optionen");
    // OK after Apply closes the sheet with German in force, so the following Opens start in
    // German.
    m_sheet->OnOK();
    // Opened in German, on either page.
    for (int first : {0, 1}) {
        Open(first);
        EXPECT_EQ(m_sheet->windowTitle(), "Optionen");
        turnPages(first);
        m_sheet->OnCancel();
    }
}
} // namespace

namespace {
// The Colours page first shown in English, then German previewed: the page,
// its tooltips and the font dialog it opens all speak German.
TEST_F(OptionsSheetTest, FontDialogOfTheColoursPageSpeaksThePreviewedLanguage) {
    InstallGerman();
    Open(1);
    // The preview happens on the General page after the Colours page was already built in English,
    // and the test then turns back to Colours.
    ASSERT_TRUE(m_sheet->SetActivePage(0));
    Choose(Ctl<QComboBox>("combo1008"), "Deutsch");
    ASSERT_TRUE(m_sheet->SetActivePage(1));
    CGeneralPropColorPage& page = m_sheet->m_pageColor;
    page.SelectEntry(CGeneralPropColorPage::kValueFont);
    // The & marks the button's mnemonic letter.
    EXPECT_EQ(Ctl<QPushButton>("btn1045")->text(), "&Schrift");
    EXPECT_EQ(Ctl<QPushButton>("btn1045")->toolTip(), "Schrift wählen");
    QString group;
    QString bold;
    // The texts are copied out inside the script and checked only after OnFont returns.
    CModalRunner::Queue([&](QDialog* d) {
        group = d->findChild<QGroupBox*>("grp1139")->title();
        bold = d->findChild<QCheckBox*>("chk1127")->text();
        return IDCANCEL;
    });
    page.OnFont();
    EXPECT_EQ(CModalRunner::PendingScripts(), 0);
    EXPECT_EQ(group, "Schrift");
    EXPECT_EQ(bold, "Fett");
    m_sheet->OnCancel();
}
} // namespace

namespace {
// The colours a preview shows, once it is polished and painted: its text
// colour and the ground just inside its frame.
struct ShownColours {
    QColor text;
    QColor ground;
};
// ensurePolished applies any style sheet before the grab. Pixel (4, 4) is taken as the ground just
// inside the frame, and the text colour comes from the palette's foreground role.
ShownColours Shown(QWidget* preview) {
    preview->ensurePolished();
    const QImage image = preview->grab().toImage();
    return {preview->palette().color(preview->foregroundRole()), image.pixelColor(4, 4)};
}

// Under a skin whose style sheet colours every label, the Colours page's
// preview and the font dialog's still show the colours being chosen.
TEST_F(OptionsSheetTest, PreviewsShowTheChosenColoursUnderASkin) {
    // COLORREF keeps red in its low byte, so 0x0000C0 is a red and 0xE0FFE0 a light green once
    // converted.
    Doc().m_fontPreddefValue.color = 0x0000C0; // a red
    Doc().m_clrPreddefItemBg = 0xE0FFE0;       // a light green
    const QColor text = CColorRef::ToQColor(0x0000C0);
    const QColor ground = CColorRef::ToQColor(0xE0FFE0);
    // The skin comes while the sheet is open, as Apply brings it.
    Open(1);
    // The skin is loaded after the sheet is built. The preview must then override a style sheet
    // that arrives late, as it would after Apply.
    g_pSkin->LoadSkinFile(QStringLiteral(QV_SOURCE_DIR "/runtime/Skins/Graphite.skf"));
    g_pSkin->ActivateSkin();
    g_pSkin->Refresh(0);
    ASSERT_TRUE(g_pSkin->IsActive());
    Flush();
    CGeneralPropColorPage& page = m_sheet->m_pageColor;
    page.SelectEntry(CGeneralPropColorPage::kValueFont);
    Flush();
    const ShownColours onPage = Shown(Ctl<QLabel>("static1138"));
    EXPECT_EQ(onPage.text, text);
    EXPECT_EQ(onPage.ground, ground);
    ShownColours inDialog;
    CModalRunner::Queue([&](QDialog* d) {
        inDialog = Shown(d->findChild<QLabel*>("static1138"));
        return IDCANCEL;
    });
    page.OnFont();
    EXPECT_EQ(CModalRunner::PendingScripts(), 0);
    EXPECT_EQ(inDialog.text, text);
    EXPECT_EQ(inDialog.ground, ground);
    m_sheet->OnCancel();
    // The skin is global, so it is cleared to keep it out of later tests.
    g_pSkin->ClearSkin();
}
} // namespace
