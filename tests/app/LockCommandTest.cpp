// The Lock/Unlock command: its enabling, check mark, texts and toolbar button
// in every state of the archive, what it does in each, and the item view of
// an item that is only marked for locking.

#include "CommandsFixture.h"

#include "CFileDialogSeam.h"
#include "CItemFieldsEditDlg.h"
#include "CItemFieldsShowDlg.h"
#include "CLibProgress.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CProbeCmdUI.h"
#include "CStrConv.h"
#include "CViewCategoryLock.h"
#include "CViewItem.h"
#include "CViewTree.h"
#include "CommandIds.h"
#include "CommandText.h"
#include "LangText.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

class LockCommandTest : public CommandsTest {
protected:
    enum class Lock { Off, Unlock, Lock, Nothing }; // what the command offers

    // Checks the menu entry (through the update handler) and the toolbar
    // button after the idle update.
    void ExpectOffers(Lock offer, int line) {
        SCOPED_TRACE(testing::Message() << "checked at line " << line);
        Frame().RequestIdleUpdate(); // as after any command or input
        Flush();
        const char16_t* key = offer == Lock::Off      ? u"ID_MENU_VIEW_LOCKUNLOCKARCHIVE"
                              : offer == Lock::Unlock ? u"ID_MENU_VIEW_LOCKARCHIVE"
                                                      : u"ID_MENU_VIEW_UNLOCKARCHIVE";
        const bool enabled = offer == Lock::Unlock || offer == Lock::Lock;
        CProbeCmdUI probe(ID_MENU_VIEW_LOCKUNLOCKARCHIVE);
        probe.DoUpdate(&Frame(), true);
        EXPECT_EQ(probe.m_bEnabled, enabled);
        EXPECT_EQ(probe.m_nCheck, offer == Lock::Lock ? 1 : 0);
        EXPECT_EQ(probe.m_strText, GetMenuText(QString::fromStdU16String(key)));
        QAction* button = Frame().ToolBarButton(9);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), GetLangText(key));
        EXPECT_EQ(button->isEnabled(), enabled);
        EXPECT_EQ(button->isChecked(), offer == Lock::Lock);
        // Status prompt and tooltip speak of the same state as the label.
        EXPECT_EQ(Frame().GetCommandText(ID_MENU_VIEW_LOCKUNLOCKARCHIVE, kCmdTextStatus),
                  GetLangText(QString::fromStdU16String(key) + QStringLiteral("_ST")) +
                      QStringLiteral(" (Ctrl+L)"));
    }
    void RunLock() {
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE));
        Flush();
    }
    // Saves under path and opens it again (no password held afterwards).
    void SaveAndReopen(const QString& path) {
        CFileDialogSeam::QueueAnswer(path);
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_SAVEAS));
        ASSERT_FALSE(Lib().isModified());
        CFileDialogSeam::QueueAnswer(path);
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_OPENWALLET));
        ASSERT_EQ(CFileDialogSeam::PendingAnswers(), 0);
        ASSERT_FALSE(Lib().hasPassword());
        Flush();
    }
    // An item of a protected category, marked for locking as the program
    // marks a new one.
    int AddMarkedItem(const char16_t* name, int category) {
        const int id = AddItem(name, category);
        EXPECT_EQ(Lib().findItem(id)->setEncrypted(1), 0);
        EXPECT_EQ(Lib().findItem(id)->getLockState(), Item::LOCK_PENDING);
        return id;
    }
};

TEST_F(LockCommandTest, OffersWhatChangesSomethingThroughNewOpenLockAndUnlock) {
    ExpectOffers(Lock::Off, __LINE__); // a new archive: nothing encrypted

    // A protected category with its first password and nothing in it:
    // locking would change nothing.
    const int safe = AddCategory(u"Safe", 0, 1);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    ExpectOffers(Lock::Nothing, __LINE__);

    // Reopened: nothing enciphered, no password held. The command unlocks,
    // that is asks for the archive's password; Cancel changes nothing.
    SaveAndReopen(TempPath(QStringLiteral("empty.arch")));
    ExpectOffers(Lock::Unlock, __LINE__);
    CModalRunner::Queue(PasswordPrompt(QString()));
    RunLock();
    EXPECT_EQ(CModalRunner::PendingScripts(), 0);
    EXPECT_FALSE(Lib().hasPassword());
    ExpectOffers(Lock::Unlock, __LINE__);
    CModalRunner::Queue(PasswordPrompt(QStringLiteral("pw1")));
    RunLock();
    EXPECT_EQ(CModalRunner::PendingScripts(), 0);
    EXPECT_TRUE(Lib().hasPassword());
    EXPECT_TRUE(CMessageBox::Log().empty());
    ExpectOffers(Lock::Nothing, __LINE__);

    // Something to lock: Lock enciphers it and forgets the password; Unlock
    // asks for it and deciphers.
    const int pin = AddMarkedItem(u"pin", safe);
    ExpectOffers(Lock::Lock, __LINE__);
    RunLock();
    EXPECT_EQ(Lib().findItem(pin)->getLockState(), Item::LOCK_LOCKED);
    EXPECT_FALSE(Lib().hasPassword());
    ExpectOffers(Lock::Unlock, __LINE__);
    CModalRunner::Queue(PasswordPrompt(QStringLiteral("pw1")));
    RunLock();
    EXPECT_EQ(Lib().findItem(pin)->getLockState(), Item::LOCK_PENDING);
    ExpectOffers(Lock::Lock, __LINE__);
    EXPECT_TRUE(CMessageBox::Log().empty());

    // Reopened with the item stored enciphered; a new archive has nothing.
    SaveAndReopen(TempPath(QStringLiteral("pin.arch")));
    ASSERT_TRUE(Lib().hasLockedItems());
    ExpectOffers(Lock::Unlock, __LINE__);
    CModalRunner::Queue([](QDialog* d) {
        d->findChild<QPushButton*>("ok")->click(); // the built-in forms
        return d->result();
    });
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_FILE_NEWWALLET));
    EXPECT_EQ(CModalRunner::PendingScripts(), 0);
    ExpectOffers(Lock::Off, __LINE__);
}

TEST_F(LockCommandTest, MarkedItemOfAnArchiveWithoutItsPasswordIsShownAndEdited) {
    const int safe = AddCategory(u"Safe", 0, 1);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    SaveAndReopen(TempPath(QStringLiteral("empty.arch")));
    const int pin = AddMarkedItem(u"pin", safe);
    Refill();
    Select(pin);
    CViewItem* view = Doc().m_pViewItem;
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(CModalRunner::Log().empty()) << "no password asked";
    EXPECT_FALSE(Doc().m_bItemLocked);
    EXPECT_FALSE(view->LockNotice()->isVisibleTo(view));
    EXPECT_NE(view->ShowDlg(), nullptr);
    CProbeCmdUI edit(ID_MENU_EDIT_EDITITEM);
    edit.DoUpdate(&Frame(), true);
    EXPECT_TRUE(edit.m_bEnabled);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_EDIT_EDITITEM));
    Flush();
    ASSERT_NE(view->EditDlg(), nullptr);
    EXPECT_FALSE(Doc().m_bItemLocked);

    // Typed in, then Unlock: the item is shown again with what was typed.
    auto* first = qobject_cast<QLineEdit*>(view->EditDlg()->Controls().front().value);
    ASSERT_NE(first, nullptr);
    const int field = view->EditDlg()->Controls().front().fieldId;
    first->setText(QStringLiteral("typed"));
    ASSERT_TRUE(Doc().m_bItemFieldsEdited);
    CModalRunner::Queue(PasswordPrompt(QStringLiteral("pw1")));
    RunLock();
    EXPECT_TRUE(Lib().hasPassword());
    EXPECT_EQ(CStrConv::ToQ(Lib().findItem(pin)->getFieldText(field)), QStringLiteral("typed"));
    view = Doc().m_pViewItem;
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->ShowDlg(), nullptr); // shown again in view mode
    QStringList shown;
    for (const auto& c : view->ShowDlg()->Controls()) {
        shown << c.text;
    }
    EXPECT_TRUE(Doc().m_bItemShown);
    CProbeCmdUI passwords(ID_MENU_VIEW_SHOWHIDEPASSWORD);
    passwords.DoUpdate(&Frame(), true);
    ASSERT_TRUE(view->m_bHasPasswordField); // the first built-in form has one
    EXPECT_TRUE(passwords.m_bEnabled);
    EXPECT_TRUE(shown.contains(QStringLiteral("typed"))) << shown.join(u'|').toStdString();

    // Lock while it is shown: its category closes and becomes current, and
    // the right pane shows the category's lock notice, nothing of the item.
    RunLock();
    ASSERT_TRUE(Lib().hasLockedItems());
    EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), safe);
    EXPECT_EQ(Doc().m_pViewItem, nullptr);
    EXPECT_NE(dynamic_cast<CViewCategoryLock*>(Frame().GetRightPane()), nullptr);
}

TEST_F(LockCommandTest, PanesShowWhatAPasswordAskedByAnotherCommandUnlocked) {
    // A locked archive; its protected category shows the lock notice, and
    // its item, whose prompt was cancelled, the item's lock notice. Then
    // Properties asks for the password and its dialog is left with Cancel:
    // the pane shows the category's list, or the item, without being
    // selected again.
    const int safe = AddCategory(u"Safe", 0, 1);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    const int pin = AddMarkedItem(u"pin", safe);
    for (const bool item : {false, true}) {
        SCOPED_TRACE(item ? "item" : "category");
        Refill();
        if (!Lib().hasLockedItems()) {
            RunLock();
        }
        ASSERT_TRUE(Lib().hasLockedItems());
        if (item) {
            CModalRunner::Queue(PasswordPrompt(QString()));
            Select(pin);
            ASSERT_NE(Doc().m_pViewItem, nullptr);
            ASSERT_TRUE(Doc().m_bItemLocked);
        } else {
            Select(safe);
            ASSERT_NE(dynamic_cast<CViewCategoryLock*>(Frame().GetRightPane()), nullptr);
        }
        CModalRunner::Queue(PasswordPrompt(QStringLiteral("pw1")));
        CModalRunner::Queue([](QDialog*) { return int(IDCANCEL); }); // the properties
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_PROPERTIES));
        Flush();
        EXPECT_EQ(CModalRunner::PendingScripts(), 0);
        ASSERT_FALSE(Lib().hasLockedItems());
        if (item) {
            ASSERT_NE(Doc().m_pViewItem, nullptr);
            EXPECT_FALSE(Doc().m_bItemLocked);
            EXPECT_NE(Doc().m_pViewItem->ShowDlg(), nullptr);
            EXPECT_FALSE(Doc().m_pViewItem->LockNotice()->isVisibleTo(Doc().m_pViewItem));
        } else {
            EXPECT_NE(ListPane(), nullptr);
            EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), safe);
        }
    }
}

TEST_F(LockCommandTest, StatusPromptFollowsTheHoveredButtonIntoItsNewState) {
    const int safe = AddCategory(u"Safe", 0, 1);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    AddMarkedItem(u"pin", safe);
    ExpectOffers(Lock::Lock, __LINE__);
    QAction* button = Frame().ToolBarButton(9);
    ASSERT_NE(button, nullptr);
    button->hover();
    EXPECT_EQ(Frame().MessageText(),
              GetLangText(u"ID_MENU_VIEW_UNLOCKARCHIVE_ST") + QStringLiteral(" (Ctrl+L)"));
    button->trigger(); // the click: locks, and the button becomes Unlock
    Flush();
    ASSERT_TRUE(Lib().hasLockedItems());
    EXPECT_EQ(button->text(), GetLangText(u"ID_MENU_VIEW_LOCKARCHIVE"));
    EXPECT_EQ(Frame().MessageText(),
              GetLangText(u"ID_MENU_VIEW_LOCKARCHIVE_ST") + QStringLiteral(" (Ctrl+L)"));

    // A label change of a button not under the pointer leaves the prompt.
    Frame().SetMessageId(AFX_IDS_IDLEMESSAGE);
    CModalRunner::Queue(PasswordPrompt(QStringLiteral("pw1")));
    RunLock();
    EXPECT_EQ(button->text(), GetLangText(u"ID_MENU_VIEW_UNLOCKARCHIVE"));
    EXPECT_EQ(Frame().MessageText(), GetLangText(u"ID_IDLE"));
}

// After a lock, by Ctrl+L or by the auto-lock timer, every text speaks of
// the locked state: the greyed password button no longer offers to hide
// passwords, and the status bar drops the prompt of a button the pointer
// passed long ago.
TEST_F(LockCommandTest, AfterALockEveryTextDescribesTheLockedState) {
    const int safe = AddCategory(u"Safe", 0, 1);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    const int pin = AddMarkedItem(u"pin", safe);
    QAction* passwords = Frame().ToolBarButton(10);
    ASSERT_NE(passwords, nullptr);
    for (const bool byTimer : {false, true}) {
        SCOPED_TRACE(byTimer ? "auto-lock" : "Ctrl+L");
        Refill();
        Select(pin);
        ASSERT_NE(Doc().m_pViewItem, nullptr);
        ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_SHOWHIDEPASSWORD)); // passwords shown
        Frame().RequestIdleUpdate();
        Flush();
        ASSERT_EQ(passwords->text(), GetLangText(u"ID_MENU_VIEW_SHOWPASSWORD")); // "Hide password"
        ASSERT_TRUE(passwords->isEnabled());
        ASSERT_EQ(Frame().PasswordButtonImage(), 11);
        CProbeCmdUI shownEntry(ID_MENU_VIEW_SHOWHIDEPASSWORD);
        shownEntry.DoUpdate(&Frame(), true);
        EXPECT_EQ(shownEntry.m_strText,
                  GetLangText(u"ID_MENU_VIEW_SHOWPASSWORD") + QStringLiteral("\tCtrl+P"));
        passwords->hover();
        ASSERT_EQ(Frame().MessageText(),
                  GetLangText(u"ID_MENU_VIEW_SHOWPASSWORD_ST") + QStringLiteral(" (Ctrl+P)"));

        if (byTimer) {
            Frame().OnTimer(kAutoLockTimer);
        } else {
            ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE));
        }
        ASSERT_TRUE(Lib().hasLockedItems());
        // The idle update may come before Qt deletes the replaced item panes.
        Frame().UpdateToolBars();
        EXPECT_FALSE(passwords->isEnabled());
        EXPECT_EQ(passwords->text(), GetLangText(u"ID_MENU_VIEW_SHOWHIDEPASSWORD"));
        EXPECT_EQ(Frame().PasswordButtonImage(), 12) << "the image of hidden passwords";
        Flush();
        Frame().RequestIdleUpdate();
        Flush();
        EXPECT_FALSE(passwords->isEnabled());
        EXPECT_EQ(passwords->text(), GetLangText(u"ID_MENU_VIEW_SHOWHIDEPASSWORD"));
        CProbeCmdUI entry(ID_MENU_VIEW_SHOWHIDEPASSWORD);
        entry.DoUpdate(&Frame(), true);
        EXPECT_FALSE(entry.m_bEnabled);
        EXPECT_EQ(entry.m_strText, GetMenuText(QStringLiteral("ID_MENU_VIEW_SHOWHIDEPASSWORD")));
        EXPECT_EQ(Frame().MessageText(), GetLangText(u"ID_IDLE"));
        EXPECT_EQ(Frame().ToolBarButton(9)->text(), GetLangText(u"ID_MENU_VIEW_LOCKARCHIVE"));

        CModalRunner::Queue(PasswordPrompt(QStringLiteral("pw1")));
        RunLock();
        ASSERT_FALSE(Lib().hasLockedItems());
    }
    // The same when the item panes give way to another pane: the update may
    // come before Qt deletes them.
    Refill();
    Select(pin);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_SHOWHIDEPASSWORD));
    Frame().UpdateToolBars();
    ASSERT_EQ(passwords->text(), GetLangText(u"ID_MENU_VIEW_SHOWPASSWORD"));
    Frame().ShowListView();
    Frame().UpdateToolBars();
    EXPECT_FALSE(passwords->isEnabled());
    EXPECT_EQ(passwords->text(), GetLangText(u"ID_MENU_VIEW_SHOWHIDEPASSWORD"));
}

// A context menu opened on another node and dismissed leaves that node
// selected for the moment while the panes still show the node before it. A
// lock (Ctrl+L or the timer) ends that selection: the locked category the
// lock collapses shows its notice, not the rows of its items.
TEST_F(LockCommandTest, ALockEndsAContextMenusTemporarySelection) {
    const int safe = AddCategory(u"Safe", 0, 1);
    const int inner = AddCategory(u"Inner", safe, 1);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    const int pin = AddMarkedItem(u"pin", inner);
    for (const bool byTimer : {false, true}) {
        SCOPED_TRACE(byTimer ? "auto-lock" : "Ctrl+L");
        Refill();
        Tree().FindNodeById(safe)->setExpanded(true);
        Tree().FindNodeById(inner)->setExpanded(true);
        Select(inner);
        ASSERT_NE(ListPane(), nullptr);
        DismissContextMenuOn(Tree(), Tree().FindNodeById(pin));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(Doc().m_bTempTreeSelection);
        ASSERT_NE(ListPane(), nullptr) << "the panes still show the category";

        if (byTimer) {
            Frame().OnTimer(kAutoLockTimer);
        } else {
            ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE));
        }
        Flush();
        ASSERT_TRUE(Lib().hasLockedItems());
        EXPECT_FALSE(Doc().m_bTempTreeSelection);
        EXPECT_EQ(CViewTree::NodeId(Tree().currentItem()), safe);
        EXPECT_NE(dynamic_cast<CViewCategoryLock*>(Frame().GetRightPane()), nullptr);

        CModalRunner::Queue(PasswordPrompt(QStringLiteral("pw1")));
        RunLock();
        ASSERT_FALSE(Lib().hasLockedItems());
    }
}

// After a row of a protected category's list is deleted nothing is current,
// but the list still shows the category: a lock shows it locked, not its rows.
TEST_F(LockCommandTest, ALockAfterAListRowIsDeletedShowsTheCategoryLocked) {
    const int safe = AddCategory(u"Safe", 0, 1);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    const int pin = AddMarkedItem(u"pin", safe);
    AddMarkedItem(u"card", safe);
    Refill();
    Select(safe);
    SelectInList(pin);
    CMessageBox::QueueAnswer(IDYES);
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_EDIT_CLEAR));
    Flush();
    ASSERT_EQ(Lib().findItem(pin), nullptr);
    ASSERT_EQ(Doc().m_nCurrentType, 0);
    ASSERT_NE(ListPane(), nullptr) << "the list still shows the category";

    RunLock();
    ASSERT_TRUE(Lib().hasLockedItems());
    EXPECT_NE(dynamic_cast<CViewCategoryLock*>(Frame().GetRightPane()), nullptr);
}

// Unlocking many items lets the windows repaint and timers tick; what reaches
// the program meanwhile (the timers' work, a command, closing the window)
// waits until every item is deciphered, and runs after.
TEST_F(LockCommandTest, LongUnlockRunsTheEventLoopAndDefersTimersCommandsAndClosing) {
    const int safe = AddCategory(u"Safe", 0, 1);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    std::vector<int> items;
    for (int i = 0; i < 300; ++i) {
        items.push_back(AddMarkedItem(u"pin", safe));
    }
    Lib().setModified();
    RunLock();
    const auto count = [&](int state) {
        return std::count_if(items.begin(), items.end(),
                             [&](int id) { return Lib().findItem(id)->getLockState() == state; });
    };
    ASSERT_EQ(count(Item::LOCK_LOCKED), 300);

    int ticks = 0;
    bool timersDeferred = false, commandRan = true, closed = true;
    long lockedWhenCommanded = 0, lockedAfterCommand = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!CLibProgress::IsActive() || ++ticks != 2) {
            return;
        }
        EXPECT_TRUE(Doc().IsBusy());
        Frame().OnTimer(kAutoLockTimer);
        Frame().OnTimer(kAutoSaveTimer);
        timersDeferred = Frame().HasDeferredTimerWork();
        lockedWhenCommanded = count(Item::LOCK_LOCKED);
        commandRan = !Frame().RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE) ||
                     count(Item::LOCK_LOCKED) != lockedWhenCommanded;
        lockedAfterCommand = count(Item::LOCK_LOCKED);
        closed = Frame().close();
    });
    probe.start();
    CModalRunner::Queue(PasswordPrompt(QStringLiteral("pw1")));
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_LOCKUNLOCKARCHIVE));
    probe.stop();
    EXPECT_GT(ticks, 2) << "the event loop ran during the unlock";
    EXPECT_TRUE(timersDeferred);
    EXPECT_FALSE(commandRan);
    EXPECT_GT(lockedWhenCommanded, 0);
    EXPECT_EQ(lockedAfterCommand, lockedWhenCommanded);
    EXPECT_FALSE(closed);
    // The unlock finished untouched.
    EXPECT_EQ(count(Item::LOCK_PENDING), 300);
    EXPECT_TRUE(Lib().hasPassword());
    EXPECT_TRUE(CMessageBox::Log().empty());
    EXPECT_FALSE(CLibProgress::IsActive());

    // Then the waiting work runs: the command locks again, and closing asks
    // about the unsaved changes (answered Cancel: the window stays).
    CMessageBox::QueueAnswer(IDCANCEL);
    for (int i = 0; i < 50 && (CMessageBox::PendingAnswers() > 0 || Frame().HasDeferredTimerWork()); ++i) {
        QTest::qWait(20);
    }
    EXPECT_EQ(CMessageBox::PendingAnswers(), 0);
    EXPECT_EQ(count(Item::LOCK_LOCKED), 300);
    EXPECT_FALSE(Lib().hasPassword());
}

} // namespace
