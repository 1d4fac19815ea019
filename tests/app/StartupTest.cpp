// The program's start: application object, document start-up, frame, command
// texts, routing, close question, timers, language switching and the
// password and auto-save dialogs, all through the seams.

#include "GuiTest.h"

#include "CAppFolders.h"
#include "CAutoSaveDlg.h"
#include "CCmdUI.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CPasswordDlg.h"
#include "CProbeCmdUI.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CSettingsStore.h"
#include "CStrConv.h"
#include "CTimerScale.h"
#include "CView.h"
#include "CommandIds.h"
#include "CommandText.h"
#include "LangText.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {
// Writes every option so that LoadSettings takes them (not the defaults).
void StoreOptions(const std::function<void(COptions&)>& change) {
    COptions o;
    o.SetDefaultSettings(CAppFolders::AppDir());
    change(o);
    CSettingsStore store;
    o.SaveSettings(store, o.m_nViewTreeSize, o.m_rcWindow);
    store.Sync();
}

QString BuiltIn(const char16_t* key) {
    DLLang lang;
    lang.loadBuiltIn(DLString(u"LanguageFile"), kBuiltInLanguageId);
    return CStrConv::ToQ(lang.getText(DLString(key)));
}

// The state a menu entry would show (entries nobody handles are disabled).
bool MenuEnabled(CMainFrame& frame, int id) {
    CProbeCmdUI probe(id);
    probe.DoUpdate(&frame, true);
    return probe.m_bEnabled;
}

bool OpenReportsMissingFile() {
    DataLib lib;
    return lib.open(DLString(u"/nonexistent/quorvane/none.arch")) == 33;
}

class StartupTest : public GuiTest {
protected:
    void Start() {
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_TRUE(m_app->InitInstance());
        Flush();
    }
    void TearDown() override {
        m_app.reset();
        GuiTest::TearDown();
    }
    CQuorvaneDoc& Doc() { return *m_app->GetDoc(); }
    CMainFrame& Frame() { return *m_app->GetFrame(); }
    std::unique_ptr<CQuorvaneApp> m_app;
};
} // namespace

TEST(CommandTextTable, TextsByIdKindAndState) {
    DLLang lang;
    ASSERT_EQ(lang.loadBuiltIn(DLString(u"LanguageFile"), kBuiltInLanguageId), 0);
    g_Lang() = lang;
    const CommandTextState none;
    CommandTextState locked;
    locked.anythingEncrypted = true;
    CommandTextState unlocked = locked;
    unlocked.passwordHeld = true;
    CommandTextState shown;
    shown.itemShown = true;
    shown.passwordsShown = true;
    CommandTextState hidden;
    hidden.itemShown = true;
    struct Case {
        int id;
        int kind;
        CommandTextState state;
        QString expected;
    };
    const Case cases[] = {
        {ID_MENU_FILE_SAVE, 1, none, BuiltIn(u"ID_MENU_FILE_SAVE_TB")},
        {ID_MENU_FILE_SAVE, 2, none, BuiltIn(u"ID_MENU_FILE_SAVE_ST") + " (Ctrl+S)"},
        {ID_MENU_FILE_SAVE, 3, none, BuiltIn(u"ID_MENU_FILE_SAVE_HINT") + " (Ctrl+S)"},
        {ID_MENU_FILE_SAVEAS, 2, none, BuiltIn(u"ID_MENU_FILE_SAVEAS_ST")},
        {ID_MENU_VIEW_PROPERTIES, 2, none, BuiltIn(u"ID_MENU_VIEW_PROPERTIES_ST") + " (Alt+Enter)"},
        {ID_MENU_VIEW_LOCKUNLOCKARCHIVE, 1, none, BuiltIn(u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE_TB")},
        {ID_MENU_VIEW_LOCKUNLOCKARCHIVE, 1, locked, BuiltIn(u"ID_MENU_VIEW_LOCKARCHIVE_TB")},
        {ID_MENU_VIEW_LOCKUNLOCKARCHIVE, 3, unlocked,
         BuiltIn(u"ID_MENU_VIEW_UNLOCKARCHIVE_HINT") + " (Ctrl+L)"},
        {ID_MENU_VIEW_SHOWHIDEPASSWORD, 1, none, BuiltIn(u"ID_MENU_VIEW_SHOWHIDEPASSWORD_TB")},
        {ID_MENU_VIEW_SHOWHIDEPASSWORD, 1, shown, BuiltIn(u"ID_MENU_VIEW_SHOWPASSWORD_TB")},
        {ID_MENU_VIEW_SHOWHIDEPASSWORD, 2, hidden, BuiltIn(u"ID_MENU_VIEW_HIDEPASSWORD_ST") + " (Ctrl+P)"},
        {12345, 1, none, BuiltIn(u"")},
        {12345, 3, none, BuiltIn(u"")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandText::Compose(c.id, c.kind, c.state), c.expected) << c.id << " kind " << c.kind;
    }
    EXPECT_EQ(GetMenuText("ID_MENU_FILE_SAVE"), BuiltIn(u"ID_MENU_FILE_SAVE") + "\tCtrl+S");
    EXPECT_EQ(FindShortcut("ID_MENU_FILE_SAVEAS"), "\t");
    EXPECT_EQ(FindShortcut("NO_SUCH_KEY"), "");
    EXPECT_EQ(CommandText::Rows().size(), 64u);
    g_Lang() = DLLang();
}

TEST_F(StartupTest, FirstStartTakesDefaultsAndAsksForOptions) {
    Start();
    EXPECT_EQ(Frame().windowTitle(), "Quorvane");
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_TRUE(Doc().m_bFirstRun);
    EXPECT_EQ(Doc().m_strOpenFile, CAppFolders::AppDir() + "Archives/sample.arch");
    EXPECT_EQ(Doc().m_nOptionsSheetRequests, 1);
    EXPECT_EQ(g_pDoc, &Doc());
    ASSERT_FALSE(CMessageBox::Log().empty());
    const QString text = CMessageBox::Log().front().text;
    EXPECT_EQ(CMessageBox::Log().front().caption, "Quorvane");
    if (OpenReportsMissingFile()) {
        EXPECT_EQ(text, "Error opening file " + Doc().m_strOpenFile + " . New archive will be created");
        EXPECT_TRUE(Doc().m_dataLib.isNew());
    } else {
        // Until archives open, the open fails with another code: no new archive.
        EXPECT_TRUE(text.startsWith("Error opening Wallet !\n\nFile " + Doc().m_strOpenFile + "\nError #: "))
            << text.toStdString();
        EXPECT_TRUE(Doc().m_bOpenFailed);
    }
    // Frame parts.
    ASSERT_NE(Frame().ToolBar(), nullptr);
    EXPECT_EQ(Frame().ToolBarLabels().size(), 12);
    EXPECT_EQ(Frame().ToolBarLabels()[2], BuiltIn(u"ID_MENU_FILE_SAVE_TB"));
    EXPECT_EQ(Frame().ToolBar()->widgetForAction(Frame().ToolBarButton(0))->width(), 60);
    EXPECT_EQ(Frame().menuBar()->actions().size(), 5);
    EXPECT_EQ(Frame().menuBar()->actions()[0]->text(), BuiltIn(u"ID_MENU_FILE"));
    EXPECT_EQ(Frame().MessageText(), BuiltIn(u"ID_IDLE"));

    const QByteArray dir = qgetenv("QV_ARTIFACT_DIR");
    const QString out =
        dir.isEmpty() ? TempPath("startup.png") : QString::fromLocal8Bit(dir) + "/startup.png";
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(Frame().grab().save(out));
}

TEST_F(StartupTest, EmptyOpenFileMakesNewArchiveSilentlyAndSkinSetsCaption) {
    StoreOptions([](COptions& o) {
        o.m_strOpenFile.clear();
        o.m_strSkinName = "Ocean";
    });
    Start();
    EXPECT_FALSE(Doc().m_bFirstRun);
    EXPECT_TRUE(CMessageBox::Log().empty());
    EXPECT_EQ(Doc().m_nOptionsSheetRequests, 0);
    EXPECT_EQ(Frame().windowTitle(), "     Quorvane");
}

TEST_F(StartupTest, RoutingThroughPanes) {
    StoreOptions([](COptions& o) { o.m_strOpenFile.clear(); });
    Start();
    // The document answers through the tree pane.
    EXPECT_TRUE(Frame().IsCommandEnabled(ID_MENU_FILE_SAVEAS));
    // Text-only entries without any command handler are disabled.
    EXPECT_FALSE(MenuEnabled(Frame(), 40999));
    // Find has its handler in the tree pane.
    EXPECT_TRUE(MenuEnabled(Frame(), ID_MENU_EDIT_FIND));
    // Paste with an empty clipboard: disabled, and its accelerator does nothing.
    EXPECT_FALSE(Frame().IsCommandEnabled(ID_MENU_EDIT_PASTE));
    QAction* paste = Frame().FindAccelerator(QKeySequence(Qt::CTRL | Qt::Key_V));
    ASSERT_NE(paste, nullptr);
    EXPECT_FALSE(Frame().RunCommand(ID_MENU_EDIT_PASTE));
    // Ctrl+P runs only the show/hide password command.
    QAction* ctrlP = Frame().FindAccelerator(QKeySequence(Qt::CTRL | Qt::Key_P));
    ASSERT_NE(ctrlP, nullptr);
    EXPECT_EQ(CFrameWnd::CommandIdOf(ctrlP), ID_MENU_VIEW_SHOWHIDEPASSWORD);
    // Continue-routing reaches the right pane.
    CView* right = Frame().ReplaceRightPane(Frame().CreatePaneView(CMainFrame::PaneKind::List));
    int reached = 0;
    right->AddCommand(40998, [] {});
    right->AddUpdate(40998, [&](CCmdUI* ui) {
        ++reached;
        ui->Enable(true);
    });
    EXPECT_TRUE(Frame().IsCommandEnabled(40998));
    EXPECT_EQ(reached, 1);
    // Save's menu entry carries its shortcut.
    QMenu* file = Frame().menuBar()->actions()[0]->menu();
    Frame().UpdateMenu(file);
    QAction* save = file->actions()[6];
    EXPECT_EQ(CFrameWnd::CommandIdOf(save), ID_MENU_FILE_SAVE);
    EXPECT_EQ(save->text(), BuiltIn(u"ID_MENU_FILE_SAVE") + "\tCtrl+S");
}

TEST_F(StartupTest, CloseWithUnsavedChanges) {
    StoreOptions([](COptions& o) { o.m_strOpenFile.clear(); });
    Start();
    Doc().m_bItemFieldsEdited = true; // unsaved edits
    // Cancel keeps the frame open.
    CMessageBox::QueueAnswer(IDCANCEL);
    EXPECT_FALSE(Frame().close());
    // Yes with a save that does not go through (the Save as dialog is
    // cancelled) keeps it open too.
    CMessageBox::QueueAnswer(IDYES);
    EXPECT_FALSE(Frame().close());
    EXPECT_EQ(CMessageBox::Log()[1].text, BuiltIn(u"STR_MESSAGE_APPEXIT_DATANOTSAVE"));
    // No closes.
    CMessageBox::QueueAnswer(IDNO);
    EXPECT_TRUE(Frame().close());
}

TEST_F(StartupTest, AutoSavePromptAndDeferral) {
    CTimerScale::SetMsPerMinute(1000000); // the test fires the timer itself
    StoreOptions([](COptions& o) {
        o.m_strOpenFile.clear();
        o.m_bAutoSave = true;
        o.m_nAutoSaveMinutes = 0; // taken as one minute
    });
    Start();
    EXPECT_EQ(Frame().TimerInterval(kAutoSaveTimer), CTimerScale::MinutesToMs(1));
    Doc().m_dataLib.neverSaved = true;
    // While busy the work waits.
    {
        CQuorvaneDoc::BusyScope busy(&Doc());
        Frame().OnTimer(kAutoSaveTimer);
        EXPECT_TRUE(Frame().HasDeferredTimerWork());
        EXPECT_EQ(CModalRunner::Log().size(), 0u);
    }
    // Save As answered, the file dialog cancelled: the timer runs again.
    CModalRunner::Queue([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), BuiltIn(u"STR_CAPTION_AUTOSAVE"));
        d->findChild<QPushButton*>("btn1124")->click();
        return d->result();
    });
    for (int i = 0; i < 50 && Frame().HasDeferredTimerWork(); ++i) {
        QTest::qWait(20);
    }
    EXPECT_FALSE(Frame().HasDeferredTimerWork());
    ASSERT_EQ(CModalRunner::Log().size(), 1u);
    EXPECT_TRUE(Frame().IsTimerRunning(kAutoSaveTimer));
    EXPECT_TRUE(Doc().m_bAutoSave);
    // Turn off: the option is stored off and the timer stays stopped.
    CModalRunner::Queue([](QDialog* d) {
        d->findChild<QPushButton*>("btn1125")->click();
        return d->result();
    });
    Frame().OnTimer(kAutoSaveTimer);
    EXPECT_FALSE(Doc().m_bAutoSave);
    EXPECT_FALSE(Frame().IsTimerRunning(kAutoSaveTimer));
    COptions stored;
    CSettingsStore store;
    stored.LoadSettings(store, CAppFolders::AppDir());
    EXPECT_FALSE(stored.m_bAutoSave);
}

TEST_F(StartupTest, AutoLockRestartedByInputOnly) {
    StoreOptions([](COptions& o) {
        o.m_strOpenFile.clear();
        o.m_bAutoLock = true;
        o.m_nAutoLockMinutes = 1000;
    });
    Start();
    ASSERT_TRUE(Frame().IsTimerRunning(kAutoLockTimer));
    Frame().KillTimer(kAutoLockTimer);
    Frame().OnTimer(kAutoSaveTimer); // a timer is not input
    QTest::qWait(5);
    EXPECT_FALSE(Frame().IsTimerRunning(kAutoLockTimer));
    QTest::mouseMove(Frame().ToolBar(), QPoint(5, 5));
    QTest::keyClick(&Frame(), Qt::Key_Shift);
    EXPECT_TRUE(Frame().IsTimerRunning(kAutoLockTimer));
}

TEST_F(StartupTest, LanguageLayersAndSwitching) {
    QDir().mkpath(CAppFolders::Language());
    QFile f(CAppFolders::Language() + "Test.lng");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QString content = QStringLiteral("\xFEFF") + "LANGUAGE_NAME=Testish\r\nID_MENU_FILE=Datei\r\n"
                                                       "ID_MENU_FILE_SAVE_TB=Sichern\r\n";
    f.write(reinterpret_cast<const char*>(content.utf16()), content.size() * 2);
    f.close();
    StoreOptions([](COptions& o) { o.m_strOpenFile.clear(); });
    Start();
    const QList<QAction*> before = Frame().menuBar()->actions();
    EXPECT_EQ(before[0]->text(), BuiltIn(u"ID_MENU_FILE"));
    Frame().ToolBarButton(2)->setEnabled(true);
    Frame().ToolBarButton(4)->setEnabled(false);

    // As the options page previews a language and OK confirms it.
    ASSERT_EQ(
        Doc().m_lang.loadFile(CStrConv::ToDL(CAppFolders::Language() + "Test.lng"), DLString(u"Testish")), 0);
    Doc().CopyLanguageToGlobal();
    Doc().ApplyLanguage();
    EXPECT_EQ(GetLangText(u"ID_MENU_FILE"), "Datei");                  // file layer
    EXPECT_EQ(GetLangText(u"ID_MENU_EDIT"), BuiltIn(u"ID_MENU_EDIT")); // built-in layer
    EXPECT_EQ(GetLangText(u"NO_SUCH_KEY_AT_ALL"), "-undefined-");      // neither
    EXPECT_EQ(Frame().menuBar()->actions()[0]->text(), "Datei");
    EXPECT_EQ(Frame().ToolBarLabels().size(), 12);
    EXPECT_EQ(Frame().ToolBarLabels()[2], "Sichern");
    EXPECT_TRUE(Frame().ToolBarButton(2)->isEnabled());
    EXPECT_FALSE(Frame().ToolBarButton(4)->isEnabled());
    g_Lang() = DLLang();
}

TEST_F(StartupTest, PasswordPromptOkFollowsTheEdit) {
    StoreOptions([](COptions& o) { o.m_strOpenFile.clear(); });
    Start();
    CModalRunner::Queue([](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>("edit1015");
        auto* ok = d->findChild<QPushButton*>("ok");
        EXPECT_FALSE(ok->isEnabled());
        edit->setText("x");
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        edit->clear();
        EXPECT_FALSE(ok->isEnabled());
        edit->setText("secret");
        d->findChild<QPushButton*>("cancel")->click();
        EXPECT_TRUE(edit->text().isEmpty()); // not kept after closing
        return d->result();
    });
    EXPECT_EQ(Doc().AskPassword(), IDCANCEL);
}
