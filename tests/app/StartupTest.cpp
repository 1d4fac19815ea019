// The program's start: application object, document start-up, frame, command
// texts, routing, close question, timers, language switching and the
// password and auto-save dialogs, all through the seams.

#include "GuiTest.h"

#include "CAppFolders.h"
#include "CAutoSaveDlg.h"
#include "CCmdUI.h"
#include "CFileDialogSeam.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CPasswordDlg.h"
#include "CProbeCmdUI.h"
#include "CQuorvaneApp.h"
#include "CQuorvaneDoc.h"
#include "CSaveProgressDlg.h"
#include "CSettingsStore.h"
#include "CStrConv.h"
#include "CTimerScale.h"
#include "CView.h"
#include "CViewTree.h"
#include "Category.h"
#include "CommandIds.h"
#include "CommandText.h"
#include "File.h"
#include "Item.h"
#include "LangText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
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
    // A menu entry keeps its shortcut under every label its state gives it.
    for (const CommandTextRow& row : CommandText::Rows()) {
        const QString shortcut = QString::fromUtf16(CommandText::FindRow(row.id)->shortcut);
        for (const CommandTextState& state : {none, locked, unlocked, shown, hidden}) {
            const QString key = CommandText::KeyFor(row.id, state);
            EXPECT_EQ(CommandText::MenuTextOf(row.id, key), GetLangText(key) + "\t" + shortcut)
                << key.toStdString();
        }
    }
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
    EXPECT_GE(Frame().ToolBar()->widgetForAction(Frame().ToolBarButton(0))->width(), 60);
    EXPECT_EQ(Frame().menuBar()->actions().size(), 5);
    EXPECT_EQ(Frame().menuBar()->actions()[0]->text(), BuiltIn(u"ID_MENU_FILE"));
    EXPECT_EQ(Frame().MessageText(), BuiltIn(u"ID_IDLE"));

    const QByteArray dir = qgetenv("QV_ARTIFACT_DIR");
    const QString out =
        dir.isEmpty() ? TempPath("startup.png") : QString::fromLocal8Bit(dir) + "/startup.png";
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(Frame().grab().save(out));
}

TEST_F(StartupTest, FirstStartOpensTheShippedSampleArchive) {
    QDir().mkpath(CAppFolders::AppDir() + "Archives");
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(QV_SAMPLE_ARCHIVE), CAppFolders::AppDir() + "Archives/sample.arch"));
    Start();
    EXPECT_TRUE(Doc().m_bFirstRun);
    EXPECT_TRUE(CMessageBox::Log().empty()) << "no error about a missing file";
    const DataLib& lib = Doc().m_dataLib;
    EXPECT_FALSE(lib.isNew());
    EXPECT_GE(lib.getChildCategories(0).getCount(), 3);
    EXPECT_GE(lib.getCategoryItems(0).getCount(), 1);
    EXPECT_GE(lib.getItemCount(), 5);
    EXPECT_FALSE(lib.isAnythingEncrypted());
    EXPECT_EQ(Doc().m_pTreeView->topLevelItem(0)->text(0), "sample");
    const QString dir = QStringLiteral(QV_ARTIFACT_DIR);
    QDir().mkpath(dir);
    Frame().resize(900, 620);
    Flush();
    Frame().grab().save(dir + QStringLiteral("/first-start.png"));
}

TEST_F(StartupTest, WindowRectangleComesBackAsStoredAndStaysOnTheScreen) {
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* what;
        COptions::Rect stored;
        QRect expected; // position and inside size
    };
    const Case cases[] = {
        {"as stored",
         {avail.left() + 20, avail.top() + 30, avail.left() + 320, avail.top() + 230},
         QRect(avail.left() + 20, avail.top() + 30, 300, 200)},
        {"off the screen",
         {avail.right() + 500, avail.bottom() + 500, avail.right() + 800, avail.bottom() + 700},
         QRect(avail.right() + 1 - 300, avail.bottom() + 1 - 200, 300, 200)},
        {"larger than the screen", {0, 0, avail.width() + 400, avail.height() + 300}, avail},
    };
    for (const Case& c : cases) {
        StoreOptions([&](COptions& o) {
            o.m_strOpenFile.clear();
            o.m_rcWindow = c.stored;
        });
        for (int start = 0; start < 2; ++start) {
            Start();
            const QRect got(Frame().frameGeometry().topLeft(), Frame().size());
            EXPECT_EQ(got, c.expected) << c.what << ", start " << start;
            Doc().SaveSettings();
            m_app.reset();
            Flush();
        }
    }
    // A store written while the frame is hidden still holds every value.
    StoreOptions([](COptions& o) { o.m_strOpenFile.clear(); });
    Start();
    Frame().hide();
    Doc().SaveSettings();
    m_app.reset();
    Start();
    EXPECT_FALSE(Doc().m_bFirstRun);
}

TEST_F(StartupTest, MaximisedStateIsStoredAndComesBackOverTheNormalRectangle) {
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const COptions::Rect normal{avail.left() + 20, avail.top() + 30, avail.left() + 320, avail.top() + 230};
    const QRect normalRect(avail.left() + 20, avail.top() + 30, 300, 200);
    auto stored = [] {
        COptions o;
        CSettingsStore store;
        o.LoadSettings(store, CAppFolders::AppDir());
        return o;
    };
    StoreOptions([&](COptions& o) {
        o.m_strOpenFile.clear();
        o.m_rcWindow = normal;
        o.m_bWindowMaximized = true;
    });
    Start();
    EXPECT_TRUE(Frame().isMaximized());
    // Saved while maximised: still maximised over the same normal rectangle.
    Doc().SaveSettings();
    EXPECT_TRUE(stored().m_bWindowMaximized);
    EXPECT_EQ(stored().m_rcWindow, normal);
    // Opening an archive leaves the frame as it is.
    Doc().m_bReopen = true;
    Doc().OnNewDocument();
    Doc().m_bReopen = false;
    EXPECT_TRUE(Frame().isMaximized());
    // Restored by the user: the normal rectangle, and the store says so.
    Frame().showNormal();
    Flush();
    EXPECT_EQ(QRect(Frame().frameGeometry().topLeft(), Frame().size()), normalRect);
    Doc().SaveSettings();
    EXPECT_FALSE(stored().m_bWindowMaximized);
    m_app.reset();

    // A store from before the flag existed is no first start: the frame
    // opens in its normal rectangle.
    {
        CSettingsStore store;
        store.Remove(QString::fromLatin1(COptions::kMaximizedName));
        store.Sync();
    }
    Start();
    EXPECT_FALSE(Doc().m_bFirstRun);
    EXPECT_FALSE(Frame().isMaximized());
    EXPECT_EQ(QRect(Frame().frameGeometry().topLeft(), Frame().size()), normalRect);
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

TEST_F(StartupTest, AutoLockLocksAfterItsMinutesAndInputPostponesIt) {
    CTimerScale::SetMsPerMinute(20);
    StoreOptions([](COptions& o) {
        o.m_strOpenFile.clear();
        o.m_bAutoLock = true;
        o.m_nAutoLockMinutes = 1;
    });
    Start();
    // An unlocked archive: an encrypted category with an item marked for
    // locking, the password held.
    DataLib& lib = Doc().m_dataLib;
    auto* cat = new Category(&lib);
    const int catId = lib.newId(DLObject::KIND_CATEGORY);
    cat->setId(catId);
    cat->setName(DLString(u"Secret"));
    cat->setParent(0);
    cat->setEncrypted(1, false);
    cat->setDefaultForm(lib.getFormAt(0)->getId());
    ASSERT_EQ(lib.addObject(cat), 0);
    auto* item = new Item(&lib);
    item->setId(lib.newId(DLObject::KIND_ITEM));
    item->setName(DLString(u"pin"));
    item->setForm(lib.getFormAt(0)->getId());
    item->setCategory(catId);
    item->setLockState(Item::LOCK_PENDING);
    ASSERT_EQ(lib.addObject(item), 0);
    auto unlock = [&] {
        lib.password = DLString(u"pw");
        ASSERT_EQ(lib.decryptItems(), 0);
        ASSERT_FALSE(lib.hasLockedItems());
    };
    auto waitLocked = [&] {
        for (int i = 0; i < 200 && !lib.hasLockedItems(); ++i) {
            QTest::qWait(10);
        }
        return lib.hasLockedItems();
    };
    unlock();
    Doc().ArmAutoLockTimer();

    // No input: the real timer runs the Lock command, which locks.
    ASSERT_TRUE(waitLocked());
    EXPECT_FALSE(lib.hasPassword());
    EXPECT_TRUE(Frame().IsTimerRunning(kAutoLockTimer)) << "keeps running";

    // While a modal dialog is up the lock waits; a key press in the dialog
    // postpones it, and after the dialog nothing locks until the minutes pass.
    unlock();
    CTimerScale::SetMsPerMinute(1000000);
    Doc().ArmAutoLockTimer();
    CModalRunner::Queue([&](QDialog* d) {
        EXPECT_NE(QApplication::activeModalWidget(), nullptr);
        Frame().OnTimer(kAutoLockTimer);
        EXPECT_TRUE(Frame().HasDeferredTimerWork());
        QTest::keyClick(d, Qt::Key_Shift);
        EXPECT_FALSE(Frame().HasDeferredTimerWork()) << "input postpones a waiting lock";
        return IDCANCEL;
    });
    Doc().AskPassword();
    // The same while a save runs (a busy scope stands for it).
    {
        CQuorvaneDoc::BusyScope busy(&Doc());
        Frame().OnTimer(kAutoLockTimer);
        EXPECT_TRUE(Frame().HasDeferredTimerWork());
        QTest::mouseMove(Frame().ToolBar(), QPoint(3, 3));
        EXPECT_FALSE(Frame().HasDeferredTimerWork());
    }
    QTest::qWait(3 * 200); // longer than the deferred work's retry period
    EXPECT_FALSE(lib.hasLockedItems());
    // Without input, a waiting lock runs once the save is over.
    {
        CQuorvaneDoc::BusyScope busy(&Doc());
        Frame().OnTimer(kAutoLockTimer);
    }
    EXPECT_TRUE(waitLocked());
}

TEST_F(StartupTest, LongSaveRepaintsShowsProgressAndDefersTimers) {
    CTimerScale::SetMsPerMinute(1000000); // the test fires the timers itself
    StoreOptions([](COptions& o) { o.m_strOpenFile.clear(); });
    Start();
    DataLib& lib = Doc().m_dataLib;
    auto* item = new Item(&lib);
    const int itemId = lib.newId(DLObject::KIND_ITEM);
    item->setId(itemId);
    item->setName(DLString(u"scan"));
    item->setForm(lib.getFormAt(0)->getId());
    item->setCategory(0);
    item->setLockState(Item::LOCK_PLAIN);
    ASSERT_EQ(lib.addObject(item), 0);
    // Attachments that take many pieces to write.
    QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
    quint32 x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    for (const char* name : {"a.bin", "b.bin"}) {
        QFile f(TempPath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ASSERT_EQ(lib.findItem(itemId)->addFile(CStrConv::ToDL(f.fileName())), 0);
    }

    // Save as: the file dialog starts in the user's folders, not the
    // program's, and the save lets timers and painting through.
    int ticks = 0;
    bool deferredDuringSave = false;
    std::vector<int> progress;
    bool dialogShown = false;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!lib.saveInProgress) {
            return;
        }
        if (++ticks == 1) {
            Frame().OnTimer(kAutoSaveTimer);
            Frame().OnTimer(kAutoLockTimer);
            deferredDuringSave = Frame().HasDeferredTimerWork();
        }
        if (auto* dlg = Frame().findChild<CSaveProgressDlg*>(); dlg != nullptr && dlg->isVisible()) {
            dialogShown = true;
            if (auto* bar = dlg->findChild<QProgressBar*>()) {
                progress.push_back(bar->value());
            }
        }
    });
    probe.start();
    const QString arch = TempPath(QStringLiteral("big.arch"));
    CFileDialogSeam::QueueAnswer(arch);
    Doc().OnFileSaveAs();
    ASSERT_EQ(CFileDialogSeam::Log().size(), 1u);
    const QString start = CFileDialogSeam::Log()[0].initialPath;
    EXPECT_FALSE(start.isEmpty());
    EXPECT_NE(QFileInfo(start).absolutePath(), QFileInfo(CAppFolders::AppDir()).absolutePath());
    EXPECT_TRUE(QFileInfo(start).isDir()) << start.toStdString();
    EXPECT_TRUE(QFileInfo::exists(arch));
    EXPECT_GT(ticks, 10) << "the event loop ran during the save";
    EXPECT_TRUE(deferredDuringSave);
    EXPECT_TRUE(dialogShown);

    // Save with progress: the bar moves while the records are copied.
    ticks = 0;
    progress.clear();
    lib.setModified();
    Doc().OnFileSave();
    probe.stop();
    EXPECT_FALSE(lib.isModified());
    EXPECT_GT(ticks, 10);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_LT(progress.front(), progress.back());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The deferred work ran after the save and started no save of its own.
    for (int i = 0; i < 50 && Frame().HasDeferredTimerWork(); ++i) {
        QTest::qWait(20);
    }
    EXPECT_FALSE(Frame().HasDeferredTimerWork());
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

TEST_F(StartupTest, ToolbarRebuildsKeepTwelveButtonsWithWholeLabels) {
    StoreOptions([](COptions& o) { o.m_strOpenFile.clear(); });
    Start();
    auto checkButtons = [&](const char* language) {
        int commands = 0;
        for (QAction* a : Frame().ToolBar()->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) {
            commands += CFrameWnd::CommandIdOf(a) != 0 ? 1 : 0;
        }
        EXPECT_EQ(commands, 12) << language << ": every rebuild replaces the twelve actions";
        for (int i = 0; i < 12; ++i) {
            QAction* a = Frame().ToolBarButton(i);
            QWidget* w = Frame().ToolBar()->widgetForAction(a);
            ASSERT_NE(w, nullptr);
            EXPECT_GE(w->width(), 60);
            EXPECT_GE(w->width(), w->sizeHint().width()) << language << " " << a->text().toStdString();
            EXPECT_GE(w->height(), w->sizeHint().height()) << language << " " << a->text().toStdString();
            EXPECT_LT(w->fontMetrics().horizontalAdvance(a->text()), w->width())
                << language << " " << a->text().toStdString();
        }
        // Laid out again after every change of a width: side by side, none
        // over its neighbour.
        for (int i = 1; i < 12; ++i) {
            QWidget* left = Frame().ToolBar()->widgetForAction(Frame().ToolBarButton(i - 1));
            QWidget* right = Frame().ToolBar()->widgetForAction(Frame().ToolBarButton(i));
            if (left->isVisible() && right->isVisible()) {
                EXPECT_LE(left->geometry().right(), right->geometry().left())
                    << language << ": " << Frame().ToolBarButton(i - 1)->text().toStdString() << " overlaps "
                    << Frame().ToolBarButton(i)->text().toStdString();
            }
        }
    };
    checkButtons("English");
    const QString german = QStringLiteral(QV_SOURCE_DIR "/runtime/Language/Deutsch.lng");
    ASSERT_EQ(Doc().m_lang.loadFile(CStrConv::ToDL(german), DLString(u"Deutsch")), 0);
    Doc().CopyLanguageToGlobal();
    for (int i = 0; i < 3; ++i) {
        Doc().ApplyLanguage();
    }
    Frame().RebuildToolBar(-1);
    Frame().resize(1200, 600);
    Flush();
    checkButtons("German");
    // A label changed by an update handler is fitted as well, and the
    // toolbar is laid out again around it.
    Frame().SetToolBarLabel(9, QStringLiteral("A much longer label than before"));
    checkButtons("German, long label");
    Frame().SetToolBarLabel(9, GetLangText(u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE"));
    Flush();
    checkButtons("German, label back");
    // A skin pads the buttons: they grow with it.
    QDir().mkpath(CAppFolders::Skins());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/runtime/Skins/Graphite.skf"),
                            CAppFolders::Skins() + QStringLiteral("Graphite.skf")));
    Doc().m_strSkinName = QStringLiteral("Graphite");
    Doc().ApplySkin();
    Flush();
    checkButtons("German, skinned");
    Doc().m_strSkinName = COptions::NoSkinName();
    Doc().ApplySkin();
    const QString dir = QStringLiteral(QV_ARTIFACT_DIR);
    QDir().mkpath(dir);
    Frame().grab().save(dir + QStringLiteral("/toolbar-german.png"));
    g_Lang() = DLLang();
}

// Without a stored placement the frame is as wide as the whole toolbar needs
// in the chosen language and skin, where the screen has room for it, and
// never larger than the screen.
TEST_F(StartupTest, FirstStartFrameShowsTheWholeToolbarWithinTheScreen) {
    QDir().mkpath(CAppFolders::Language());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/runtime/Language/Deutsch.lng"),
                            CAppFolders::Language() + QStringLiteral("Deutsch.lng")));
    QDir().mkpath(CAppFolders::Skins());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/runtime/Skins/Graphite.skf"),
                            CAppFolders::Skins() + QStringLiteral("Graphite.skf")));
    const struct {
        const char* language;
        const char* skin;
    } cases[] = {{"English (Default)", nullptr}, {"Deutsch", nullptr}, {"Deutsch", "Graphite"}};
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << " " << (c.skin ? c.skin : ""));
        StoreOptions([&](COptions& o) {
            o.m_strOpenFile.clear();
            o.m_strLanguageName = QString::fromUtf8(c.language);
            if (c.skin != nullptr) {
                o.m_strSkinName = QString::fromUtf8(c.skin);
            }
        });
        Start();
        ASSERT_EQ(Frame().ToolBarLabels().size(), 12);
        const int need = Frame().ToolBarWidthNeeded();
        // What it measures: at that width every button shows and the
        // extension menu does not; a little narrower and one goes behind it.
        auto* extension = Frame().ToolBar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(extension, nullptr);
        const auto hidden = [&] {
            int n = 0;
            for (int i = 0; i < 12; ++i) {
                n += Frame().ToolBar()->widgetForAction(Frame().ToolBarButton(i))->isVisible() ? 0 : 1;
            }
            return n;
        };
        Frame().resize(need, CMainFrame::kDefaultHeight);
        Flush();
        EXPECT_EQ(hidden(), 0);
        EXPECT_FALSE(extension->isVisible());
        Frame().resize(need - 20, CMainFrame::kDefaultHeight);
        Flush();
        EXPECT_GT(hidden(), 0);
        EXPECT_TRUE(extension->isVisible());
        // The size rule: wide enough on a large screen, the default height,
        // never below the default width nor beyond the screen.
        const QSize frame(8, 30);
        EXPECT_EQ(Frame().FirstStartSize(QRect(0, 0, 2560, 1440), frame),
                  QSize(std::max(CMainFrame::kDefaultWidth, need), CMainFrame::kDefaultHeight));
        EXPECT_EQ(Frame().FirstStartSize(QRect(0, 0, 800, 600), frame), QSize(792, 570));
        m_app.reset();
        Flush();
        // And the frame starts at it on this screen (before the first show a
        // window has no frame of the window manager to allow for).
        Start();
        EXPECT_EQ(Frame().size(), Frame().FirstStartSize(avail, QSize(0, 0)));
        EXPECT_LE(Frame().width(), avail.width());
        EXPECT_LE(Frame().height(), avail.height());
        m_app.reset();
        Flush();
    }
}

// The first start's options sheet chose another language: the frame is
// widened for the new labels, also those that follow the archive's state
// and are set by the toolbar's update.
TEST_F(StartupTest, ToolbarFittedAfterALanguageChangeShowsEveryButton) {
    QDir().mkpath(CAppFolders::Language());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/runtime/Language/Deutsch.lng"),
                            CAppFolders::Language() + QStringLiteral("Deutsch.lng")));
    StoreOptions([](COptions& o) { o.m_strOpenFile.clear(); });
    Start();
    Doc().m_strLanguageName = QStringLiteral("Deutsch");
    Doc().LoadLanguage();
    Frame().FitToolBar(QRect(0, 0, 4000, 1000));
    Flush();
    Frame().UpdateToolBars();
    Flush();
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(Frame().ToolBar()->widgetForAction(Frame().ToolBarButton(i))->isVisible())
            << Frame().ToolBarLabels()[i].toStdString();
    }
    g_Lang() = DLLang();
}

TEST_F(StartupTest, ContextMenuEntryRunsTheIdItCarriesWhenTriggered) {
    StoreOptions([](COptions& o) { o.m_strOpenFile.clear(); });
    Start();
    std::vector<int> ran;
    CView* right = Frame().ReplaceRightPane(Frame().CreatePaneView(CMainFrame::PaneKind::List));
    right->AddCommand(40990, [&] { ran.push_back(40990); });
    right->AddCommand(40991, [&] { ran.push_back(40991); });
    QMenu* menu = Frame().CreateContextMenu(CMainFrame::kContextMenus, 1);
    QAction* first = menu->actions().first();
    CFrameWnd::SetCommandId(first, 40990);
    first->trigger();
    CFrameWnd::SetCommandId(first, 40991);
    first->trigger();
    EXPECT_EQ(ran, (std::vector<int>{40990, 40991}));
    // The list's Open entry gets its text from the list's update handler.
    CFrameWnd::SetCommandId(first, ID_MENU_VIEWLIST_OPEN_CAT);
    Frame().UpdateMenu(menu);
    EXPECT_EQ(first->text(), GetMenuText(QStringLiteral("ID_MENU_VIEWLIST_OPEN_CAT")));
    delete menu;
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
