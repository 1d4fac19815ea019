// Keys of the dialogs as a keyboard user meets them: Enter on a button that
// has the focus presses that button, whichever button the dialog's default
// is, so Cancel (or Apply) with the focus never runs OK; Alt with a letter is
// a mnemonic or nothing, never a letter typed over the selected text; and a
// flat button that has the focus (in a dialog or in a bar of the item panes)
// shows it.

#include "CommandsFixture.h"

#include "CAutoSaveDlg.h"
#include "CChangePasswordDlg.h"
#include "CNewWalletDlg.h"
#include "CPasswordDlg.h"
#include "CSetPasswordDlg.h"
#include "CStrConv.h"
#include "CViewItemFiles.h"
#include "CWrapCheckBox.h"
#include "CommandIds.h"
#include "Field.h"
#include "Form.h"
#include "TestRecords.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using DialogKeysTest = CommandsTest;

TEST_F(DialogKeysTest, EnterOnTheFocusedCancelCancels) {
    struct Case {
        const char* name;
        int command;
        const char* button;                 // the button that gets the focus
        std::function<void(QDialog*)> type; // what the user typed before
        int result;                         // what the dialog ends with
    };
    const auto typeName = [](QDialog* d) {
        auto* name = d->findChild<QLineEdit*>("edit1003");
        ASSERT_NE(name, nullptr);
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Renamed"));
    };
    const Case cases[] = {
        {"change password, Cancel", ID_MENU_TOOLS_CHANGEPASSWORD, "cancel",
         [](QDialog* d) {
             d->findChild<QLineEdit*>("edit1000")->setText(QStringLiteral("pw1"));
             d->findChild<QLineEdit*>("edit1118")->setText(QStringLiteral("pw2"));
             d->findChild<QLineEdit*>("edit1120")->setText(QStringLiteral("pw2"));
         },
         IDCANCEL},
        {"category properties, Cancel", ID_MENU_VIEW_PROPERTIES, "cancel", typeName, IDCANCEL},
        {"item properties, Cancel", ID_MENU_VIEW_PROPERTIES, "cancel", typeName, IDCANCEL},
        // Apply stores the name and the sheet stays open; Escape ends it.
        {"item properties, Apply", ID_MENU_VIEW_PROPERTIES, "apply", typeName, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lib().clear();
        ASSERT_EQ(Lib().newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
        m_nForm = Lib().getFormAt(0)->getId();
        const int safe = AddCategory(u"Safe", 0, 1);
        const int item = AddItem(u"Card", safe);
        ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
        ASSERT_EQ(Lib().decryptItems(), 0);
        Refill();
        const bool onItem = QString::fromLatin1(c.name).startsWith(QLatin1String("item"));
        Select(onItem ? item : safe);

        int ended = 0;
        bool stayedOpen = false;
        CModalRunner::Queue([&](QDialog* d) {
            c.type(d);
            auto* button = d->findChild<QPushButton*>(c.button);
            if (button == nullptr) {
                ADD_FAILURE() << "no button " << c.button << " in " << d->metaObject()->className();
                return int(IDCANCEL);
            }
            button->setEnabled(true); // Apply is enabled by a change of a page
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Return);
            stayedOpen = d->isVisible();
            if (stayedOpen) {
                QTest::keyClick(d, Qt::Key_Escape);
            }
            return ended = d->result();
        });
        ASSERT_TRUE(Frame().RunCommand(c.command));
        EXPECT_EQ(CModalRunner::PendingScripts(), 0);
        if (c.result == -1) {
            EXPECT_TRUE(stayedOpen) << "Apply leaves the sheet open";
            EXPECT_EQ(Lib().findItem(item)->getName().toUtf8(), std::string("Renamed"));
            continue;
        }
        EXPECT_EQ(ended, c.result);
        EXPECT_EQ(Lib().findCategory(safe)->getName().toUtf8(), std::string("Safe"));
        EXPECT_EQ(Lib().findItem(item)->getName().toUtf8(), std::string("Card"));
        EXPECT_EQ(Lib().changePassword(DLString(u"pw1"), DLString(u"pw3")), 0) << "pw1 is still the password";
    }
}

TEST_F(DialogKeysTest, AltWithALetterNoControlTakesTypesNothing) {
    ASSERT_EQ(Lib().newArchive(true, DLString(u"English (Default)"), 168, DLString(u"XMLFORMS")), 0);
    m_nForm = Lib().getFormAt(0)->getId();
    const int safe = AddCategory(u"Safe", 0, 1);
    const int inner = AddCategory(u"Inner", safe, 1);
    ASSERT_EQ(Lib().unlock(DLString(u"pw1")), 0);
    Refill();
    Select(inner);

    QString afterKeys;
    int ended = 0;
    CModalRunner::Queue([&](QDialog* d) {
        auto* name = d->findChild<QLineEdit*>("edit1003");
        auto* protect = d->findChild<CWrapCheckBox*>("chk1006");
        if (name == nullptr || protect == nullptr) {
            ADD_FAILURE() << "not the category dialog but " << d->metaObject()->className();
            return int(IDCANCEL);
        }
        // Inside a protected category the box cannot be unticked.
        EXPECT_FALSE(protect->isEnabled());
        name->setFocus();
        name->selectAll();
        QTest::keyClick(name, Qt::Key_P, Qt::AltModifier); // the greyed-out box's mnemonic
        QTest::keyClick(name, Qt::Key_Q, Qt::AltModifier); // no control's
        QTest::keyClick(name, Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier);
        afterKeys = name->text();
        QTest::keyClick(name, Qt::Key_X); // a letter without Alt is typed as ever
        EXPECT_EQ(name->text(), QStringLiteral("x"));
        QTest::keyClick(name, Qt::Key_Escape);
        return ended = d->result();
    });
    ASSERT_TRUE(Frame().RunCommand(ID_MENU_VIEW_PROPERTIES));
    EXPECT_EQ(CModalRunner::PendingScripts(), 0);
    EXPECT_EQ(afterKeys, QStringLiteral("Inner"));
    EXPECT_EQ(ended, IDCANCEL);
    EXPECT_EQ(Lib().findCategory(inner)->getName().toUtf8(), std::string("Inner"));
}

// The password dialogs' buttons, and the item panes' bars: the attached
// files' buttons and a picture field's buttons in edit mode.
TEST_F(DialogKeysTest, AFlatButtonWithTheFocusShowsIt) {
    int pictureForm = 0;
    for (int i = 0; i < Lib().getFormCount() && pictureForm == 0; ++i) {
        const Form* form = Lib().getFormAt(i);
        for (int f = 0; f < form->getFieldCount(); ++f) {
            if (form->getFieldAt(f)->getType() == Field::TYPE_IMAGE) {
                pictureForm = form->getId();
            }
        }
    }
    ASSERT_NE(pictureForm, 0) << "no shipped form has a picture field";
    const int item = TestRecords::AddItem(Lib(), u"Photo", 0, pictureForm);
    std::unique_ptr<CDialog> dlg;
    const auto dialog = [&dlg](std::unique_ptr<CDialog> made) -> QWidget* {
        dlg = std::move(made);
        dlg->Create();
        return dlg.get();
    };
    const struct {
        const char* name;
        std::function<QWidget*()> show;
    } cases[] = {
        {"password", [&] { return dialog(std::make_unique<CPasswordDlg>(Lib())); }},
        {"set password", [&] { return dialog(std::make_unique<CSetPasswordDlg>(Lib())); }},
        {"change password", [&] { return dialog(std::make_unique<CChangePasswordDlg>(Lib())); }},
        {"new wallet",
         [&] { return dialog(std::make_unique<CNewWalletDlg>(Lib(), TempPath(QStringLiteral("Forms/")))); }},
        {"auto-save", [&] { return dialog(std::make_unique<CAutoSaveDlg>()); }},
        {"attached-files bar",
         [&]() -> QWidget* {
             Refill();
             Select(item);
             return Doc().m_pViewItemFiles;
         }},
        {"picture bar",
         [&]() -> QWidget* {
             Refill();
             Select(item);
             EXPECT_TRUE(Frame().RunCommand(ID_MENU_EDIT_EDITITEM));
             Flush();
             return Frame().findChild<QWidget*>(QStringLiteral("ImageFieldBar292"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* shown = c.show();
        ASSERT_NE(shown, nullptr);
        QApplication::setActiveWindow(shown->window());
        Flush();
        int flat = 0;
        for (QPushButton* b : shown->findChildren<QPushButton*>()) {
            if (!b->isFlat() || !b->isVisible()) {
                continue;
            }
            ++flat;
            b->setEnabled(true);
            b->clearFocus();
            const QImage without = b->grab().toImage();
            b->setFocus();
            ASSERT_TRUE(b->hasFocus()) << b->objectName().toStdString();
            EXPECT_NE(b->grab().toImage(), without)
                << b->objectName().toStdString() << " looks the same with the focus";
        }
        EXPECT_GE(flat, 2);
        if (dlg != nullptr) {
            dlg->hide();
            dlg.reset();
        }
    }
}

} // namespace
