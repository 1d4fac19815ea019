// The auto-lock while windows are open over the frame: the dialogs run their
// real nested event loops (the modal seam is not scripted here), the lock's
// time comes inside the innermost one, and every window is closed as with
// Cancel, innermost first (nothing it changed is kept), before the archive
// locks. The auto-save waits for the dialogs instead.

#include "RecordDialogsFixture.h"

#include "CChooseIconDlg.h"
#include "CFileDialogSeam.h"
#include "CFormManagerDlg.h"
#include "CGeneralPropertiesSheet.h"
#include "CItemPropertiesSheet.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CommandIds.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <typeindex>
#include <vector>

namespace {

// Records the class of every window that is hidden, in order.
class HideLog : public QObject {
public:
    std::vector<std::type_index> hidden;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Hide && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            hidden.emplace_back(typeid(*watched));
        }
        return QObject::eventFilter(watched, e);
    }
};

class AutoLockDialogsTest : public RecordDialogsTest {
protected:
    void SetUp() override {
        RecordDialogsTest::SetUp();
        CModalRunner::SetScripted(false);
        m_safe = AddCategory(u"Safe", 0, 1);
        // The archive's password taken as the program takes it, so that it
        // unlocks again after a lock.
        Lib().password = DLString();
        ASSERT_EQ(Lib().unlock(DLString(u"pw")), 0);
        m_item = AddItem(u"Visa", m_safe);
        ASSERT_EQ(Lib().findItem(m_item)->setEncrypted(1), 0); // marked for the next lock
        Lib().modified = false;
        qApp->installEventFilter(&m_hides);
    }
    void TearDown() override {
        qApp->removeEventFilter(&m_hides);
        m_driver.stop();
        RecordDialogsTest::TearDown();
    }
    // Runs `step` with the window on top every 10 ms while the dialogs run
    // their loops; a step returns true once it has done its part. Each step
    // runs from a timer of its own: a step that opens a dialog stays inside
    // it, and a timer does not fire again while its own handler runs.
    void Drive(std::function<bool(QWidget*)> step) {
        m_driver.disconnect();
        m_driver.setInterval(10);
        QObject::connect(&m_driver, &QTimer::timeout, [this, step] {
            QTimer::singleShot(0, &m_driver, [this, step] {
                QWidget* top = QApplication::activePopupWidget();
                if (top == nullptr) {
                    top = QApplication::activeModalWidget();
                }
                if (m_driver.isActive() && top != nullptr && step(top)) {
                    m_driver.stop();
                }
            });
        });
        m_driver.start();
    }
    // The work the timer left waiting (closing the outer windows, the lock)
    // runs in the event loop.
    void WaitForTimerWork() {
        for (int i = 0; i < 300 && Frame().HasDeferredTimerWork(); ++i) {
            QTest::qWait(10);
        }
        EXPECT_FALSE(Frame().HasDeferredTimerWork());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    bool Locked() { return Lib().findItem(m_item)->getLockState() == Item::LOCK_LOCKED; }
    template <class T> static bool Is(QWidget* w) { return dynamic_cast<T*>(w) != nullptr; }

    HideLog m_hides;
    QTimer m_driver;
    int m_safe = 0;
    int m_item = 0;
};

// Item properties with a new name and the icon chooser on top with another
// icon picked: both are closed (the chooser first), nothing is kept, the
// item form's pending edits are stored and the archive locks.
TEST_F(AutoLockDialogsTest, ClosesNestedDialogsInnermostFirstKeepsNothingThenLocks) {
    Select(m_item);
    int stored = 0;
    Doc().m_bItemFieldsEdited = true;
    Doc().m_fnStoreItemEdits = [&] {
        ++stored;
        Doc().m_bItemFieldsEdited = false;
    };
    const int icon = Lib().findItem(m_item)->getIcon();
    bool fired = false;
    bool edited = false;
    Drive([&](QWidget* top) {
        if (Is<CItemPropertiesSheet>(top) && !edited) {
            edited = true;
            Ctl<QLineEdit>(top, "edit1003")->setText(QStringLiteral("Renamed"));
            QTest::mouseClick(Ctl<QWidget>(top, "icon1008"), Qt::LeftButton);
            return false;
        }
        if (Is<CChooseIconDlg>(top) && !fired) {
            fired = true;
            Frame().OnTimer(kAutoLockTimer);
            return true;
        }
        return false;
    });
    Frame().RunCommand(ID_MENU_VIEW_PROPERTIES);
    WaitForTimerWork();
    EXPECT_TRUE(fired);
    ASSERT_GE(m_hides.hidden.size(), 2u);
    EXPECT_EQ(m_hides.hidden[0], std::type_index(typeid(CChooseIconDlg)));
    EXPECT_EQ(m_hides.hidden[1], std::type_index(typeid(CItemPropertiesSheet)));
    EXPECT_EQ(CStrConv::ToQ(Lib().findItem(m_item)->getName()), QStringLiteral("Visa"));
    EXPECT_EQ(Lib().findItem(m_item)->getIcon(), icon);
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(Locked());
    EXPECT_FALSE(Lib().hasPassword());
}

// Every kind of window the program opens over the frame, left open when the
// lock's time comes: closed as Cancel, what it would have done not done.
TEST_F(AutoLockDialogsTest, ClosesFormsManagerMessageBoxFileDialogAndMenus) {
    CMessageBox::SetScripted(false);
    CFileDialogSeam::SetScripted(false);
    const int forms = Lib().getFormCount();
    struct Case {
        const char* name;
        std::function<void()> open;           // opens the window (returns when it is closed)
        std::function<bool(QWidget*)> inside; // true when the lock may come
        std::function<void()> unchanged;
    };
    const Case cases[] = {
        {"forms manager with a new form", [&] { Frame().RunCommand(ID_MENU_TOOLS_FORMMANAGER); },
         [&](QWidget* top) {
             if (!Is<CFormManagerDlg>(top)) {
                 return false;
             }
             Ctl<QWidget>(top, "btn1039")->setFocus();
             QTest::mouseClick(Ctl<QWidget>(top, "btn1039"), Qt::LeftButton); // add a form
             return true;
         },
         [&] { EXPECT_EQ(Lib().getFormCount(), forms); }},
        {"delete question", [&] { Frame().RunCommand(ID_MENU_EDIT_CLEAR); },
         [&](QWidget* top) { return qobject_cast<QMessageBox*>(top) != nullptr; },
         [&] { EXPECT_NE(Lib().findItem(m_item), nullptr); }},
        {"file dialog of Add file", [&] { Frame().RunCommand(ID_MENU_VIEW_ADDFILE); },
         [&](QWidget* top) {
             // Qt's own dialog, a window of the program the lock can close.
             return qobject_cast<QFileDialog*>(top) != nullptr;
         },
         [&] { EXPECT_EQ(Lib().findItem(m_item)->getFiles().getCount(), 0); }},
        {"context menu of the tree",
         [&] {
             // The menu key: the menu pops up and the call returns.
             QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1));
             QApplication::sendEvent(&Tree(), &key);
         },
         [&](QWidget* top) { return qobject_cast<QMenu*>(top) != nullptr; }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Lib().hasLockedItems()) {
            ASSERT_EQ(Lib().unlock(DLString(u"pw")), 0);
            Lib().decryptItems();
        }
        Select(m_item);
        m_hides.hidden.clear();
        bool fired = false;
        Drive([&](QWidget* top) {
            if (!fired && c.inside(top)) {
                fired = true;
                Frame().OnTimer(kAutoLockTimer);
                return true;
            }
            return false;
        });
        c.open();
        for (int i = 0; i < 300 && !fired; ++i) {
            QTest::qWait(10);
        }
        WaitForTimerWork();
        EXPECT_TRUE(fired);
        c.unchanged();
        EXPECT_TRUE(Locked());
    }
}

// The auto-save does not close dialogs: it waits until they are closed and
// then saves. A save itself is never interrupted: a lock that comes during
// one waits for it, whatever is open.
TEST_F(AutoLockDialogsTest, AutoSaveWaitsForTheDialogs) {
    ASSERT_EQ(Doc().DoSave(TempPath(QStringLiteral("a.arch"))), 0);
    ASSERT_FALSE(Lib().isNew());
    Lib().setModified();
    bool stillOpen = false;
    bool fired = false;
    Drive([&](QWidget* top) {
        if (!Is<CGeneralPropertiesSheet>(top) || fired) {
            return false;
        }
        fired = true;
        Frame().OnTimer(kAutoSaveTimer);
        QTest::qWait(50);
        stillOpen = top->isVisible();
        EXPECT_TRUE(Lib().isModified()) << "nothing saved while the dialog is open";
        static_cast<QDialog*>(top)->reject();
        return true;
    });
    Frame().RunCommand(ID_MENU_TOOLS_OPTIONS);
    WaitForTimerWork();
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(Lib().isModified()) << "saved once the dialog was closed";
    EXPECT_FALSE(Locked());
}

} // namespace
