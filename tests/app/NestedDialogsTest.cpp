// Every dialog that opens from inside another dialog, in every shipped
// language, opened the way a user opens it (the command, then the control in
// the dialog): both windows come up, keep the size they came up with and stop
// laying themselves out. A window whose size its layout and its caption fight
// over resizes itself for ever and the program stops answering.
//
// The same tests run under a real X server with a window manager
// (tests/x11/run_x11_tests.sh): there the windows must also be mapped, lie on
// the screen, and the pictures show the window manager's frames.

#include "RecordDialogsFixture.h"

#include "CAppFolders.h"
#include "CFormManagerDlg.h"
#include "CModalRunner.h"
#include "COptions.h"
#include "CWrapCheckBox.h"
#include "CommandIds.h"
#include "DialogChecks.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <functional>
#include <vector>

namespace {

class NestedDialogsTest : public RecordDialogsTest {
protected:
    void SetUp() override {
        RecordDialogsTest::SetUp();
        // The shipped language files, where the program looks for them.
        const QString to = CAppFolders::AppDir() + QStringLiteral("Language/");
        QDir().mkpath(to);
        const QDir from(QStringLiteral(QV_SOURCE_DIR "/runtime/Language"));
        for (const QString& f : from.entryList({QStringLiteral("*.lng")}, QDir::Files)) {
            ASSERT_TRUE(QFile::copy(from.filePath(f), to + f));
        }
        m_cat = AddCategory(u"Cards", 0, 0);
        m_item = AddItem(u"Passport", m_cat);
    }
    void TearDown() override {
        UseLanguage(COptions::DefaultLanguageName());
        RecordDialogsTest::TearDown();
    }
    // Every language the program offers: the built-in English and each file.
    QStringList Languages() {
        Doc().LoadLanguage();
        QStringList names{COptions::DefaultLanguageName()};
        for (int i = 0; i < Doc().m_languages.getCount(); ++i) {
            names << CStrConv::ToQ(Doc().m_languages[i].name);
        }
        return names;
    }
    void UseLanguage(const QString& name) {
        Doc().m_strLanguageName = name;
        Doc().LoadLanguage();
    }
    // A locked archive: an encrypted category with a locked item, no
    // password held.
    void LockSomething() {
        const int vault = AddCategory(u"Vault", 0, 1);
        AddItem(u"Secret", vault, Item::LOCK_LOCKED);
        Lib().password = DLString();
        Refill();
    }

    // Checks both windows while the inner one is up, keeps a picture, and
    // closes the inner one with Cancel.
    CModalRunner::Script CheckInner(const QString& shot, bool* seen) {
        return [this, shot, seen](QDialog* inner) {
            *seen = true;
            QWidget* outer = inner->parentWidget() != nullptr ? inner->parentWidget()->window() : nullptr;
            EXPECT_TRUE(Settles()) << "the windows keep resizing themselves";
            for (QWidget* w : {outer, static_cast<QWidget*>(inner)}) {
                if (w == nullptr) {
                    continue;
                }
                SCOPED_TRACE(w->metaObject()->className());
                EXPECT_TRUE(w->isVisible());
                if (auto* dlg = dynamic_cast<CDialog*>(w)) {
                    EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
                    EXPECT_EQ(dlg->size(), dlg->minimumSize());
                    EXPECT_GE(dlg->width(), dlg->CaptionWidth());
                }
                if (OnRealDisplay()) {
                    EXPECT_TRUE(Exposed(w)) << "never mapped";
                    const QRect screen = w->screen()->geometry();
                    EXPECT_TRUE(screen.contains(w->frameGeometry()))
                        << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
                        << w->frameGeometry().width() << "x" << w->frameGeometry().height();
                }
            }
            EXPECT_EQ(QApplication::activeModalWidget(), inner);
            Keep(inner, shot);
            return int(IDCANCEL);
        };
    }
    // On a real display the whole screen (frames included), else the window.
    static void Keep(QWidget* w, const QString& name) {
        if (!OnRealDisplay()) {
            SaveShot(w, name);
            return;
        }
        KeepScreen(w->screen(), name);
    }
    // Opens the outer dialog with the command and runs `inside` in it, which
    // opens the inner dialogs (their scripts queued first); the outer is
    // then cancelled.
    void RunOuter(int command, const std::function<void(QDialog*)>& inside) {
        bool outerSeen = false;
        CModalRunner::Queue([&](QDialog* outer) {
            outerSeen = true;
            EXPECT_TRUE(Settles()) << "the outer window keeps resizing itself";
            inside(outer);
            EXPECT_TRUE(Settles()) << "after the inner window closed";
            return int(IDCANCEL);
        });
        const bool enabled = Frame().IsCommandEnabled(command);
        const int pane = Doc().m_nFocusPane, type = Doc().m_nCurrentType, current = Doc().m_nCurrentId;
        const bool ran = Frame().RunCommand(command);
        EXPECT_TRUE(outerSeen) << "enabled " << enabled << ", ran " << ran << ", pane " << pane << ", type "
                               << type << ", current " << current << ", busy " << Doc().IsBusy() << ", modal "
                               << (QApplication::activeModalWidget() != nullptr);
        EXPECT_EQ(CModalRunner::PendingScripts(), 0);
        CModalRunner::Reset();
    }
    // One dialog inside the outer one: `open` opens it.
    void RunNested(int command, const QString& shot, const std::function<void(QDialog*)>& open) {
        bool innerSeen = false;
        RunOuter(command, [&](QDialog* outer) {
            CModalRunner::Queue(CheckInner(shot, &innerSeen));
            open(outer);
        });
        EXPECT_TRUE(innerSeen) << "the inner dialog came up";
    }
    // An outer dialog opened with `command`, and `open` opening the inner one.
    struct Case {
        const char* name;
        int command;
        std::function<void(QDialog*)> open;
    };
    // Each case in each language.
    void RunCases(const std::vector<Case>& cases) {
        for (const QString& language : Languages()) {
            UseLanguage(language);
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " " + language.toStdString());
                Select(m_item);
                RunNested(c.command, QStringLiteral("nested-%1-%2").arg(QLatin1String(c.name), language),
                          c.open);
            }
        }
    }
    static void ShowPage(QDialog* sheet, int index) {
        Ctl<QTabWidget>(sheet, "tabs")->setCurrentIndex(index);
    }
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, w->height() / 2));
    }

    int m_cat = 0;
    int m_item = 0;
};

TEST_F(NestedDialogsTest, DialogsOfThePropertySheetsAndTheCategoryDialog) {
    const std::vector<Case> cases = {
        {"itemprops-protect-setpassword", ID_MENU_VIEW_PROPERTIES,
         [](QDialog* d) { Click(Ctl<CWrapCheckBox>(d, "chk1071")->Box()); }},
        {"itemprops-icon", ID_MENU_VIEW_PROPERTIES, [](QDialog* d) { Click(Ctl<QWidget>(d, "icon1008")); }},
        {"itemprops-font", ID_MENU_VIEW_PROPERTIES,
         [](QDialog* d) { Ctl<QPushButton>(d, "btn1072")->click(); }},
        {"newcategory-icon", ID_MENU_FILE_NEWCATEGORY,
         [](QDialog* d) { Click(Ctl<QWidget>(d, "icon1008")); }},
        {"newcategory-protect-setpassword", ID_MENU_FILE_NEWCATEGORY,
         [](QDialog* d) { Click(Ctl<CWrapCheckBox>(d, "chk1006")->Box()); }},
        {"options-colour-font", ID_MENU_TOOLS_OPTIONS,
         [](QDialog* d) {
             ShowPage(d, 1);
             auto* list = Ctl<QListWidget>(d, "list1025");
             const auto rows = list->findItems(GetLangText(u"STR_COLORFONT_ITEMVALUE"), Qt::MatchExactly);
             ASSERT_EQ(rows.size(), 1);
             list->setCurrentItem(rows.front());
             Ctl<QPushButton>(d, "btn1045")->click();
         }},
    };
    RunCases(cases);
    EXPECT_FALSE(Lib().isAnythingEncrypted()) << "every first password was cancelled";
}

TEST_F(NestedDialogsTest, PasswordPromptsOverDialogsOfALockedArchive) {
    LockSomething();
    const std::vector<Case> cases = {
        {"itemprops-protect-password", ID_MENU_VIEW_PROPERTIES,
         [](QDialog* d) { Click(Ctl<CWrapCheckBox>(d, "chk1071")->Box()); }},
        {"options-autolock-password", ID_MENU_TOOLS_OPTIONS,
         [](QDialog* d) { Click(Ctl<QCheckBox>(d, "chk1032")); }},
        {"formsmanager-deleteform-password", ID_MENU_TOOLS_FORMMANAGER,
         [](QDialog* d) {
             // The form of the locked item: asked for the password first.
             auto* dlg = static_cast<CFormManagerDlg*>(d);
             CMessageBox::QueueAnswer(IDYES);
             dlg->OnDeleteForm();
         }},
    };
    RunCases(cases);
    EXPECT_TRUE(Lib().hasLockedItems()) << "every prompt was cancelled";
}

// Three deep: the item's properties, its font dialog, the colour dialog of the
// font dialog's colour popup.
TEST_F(NestedDialogsTest, ColourDialogOverTheFontDialogOverTheItemProperties) {
    for (const QString& language : Languages()) {
        UseLanguage(language);
        SCOPED_TRACE(language.toStdString());
        Select(m_item);
        bool colourSeen = false;
        RunOuter(ID_MENU_VIEW_PROPERTIES, [&](QDialog* props) {
            CModalRunner::Queue([&](QDialog* font) {
                EXPECT_TRUE(Settles());
                CModalRunner::Queue(
                    CheckInner(QStringLiteral("nested-itemprops-font-colour-%1").arg(language), &colourSeen));
                Ctl<QPushButton>(font, "btn1136")->click();
                QWidget* popup = QApplication::activePopupWidget();
                EXPECT_NE(popup, nullptr);
                if (popup != nullptr) {
                    QTest::keyClick(popup, Qt::Key_Down); // the custom cell
                    QTest::keyClick(popup, Qt::Key_Space);
                }
                EXPECT_TRUE(Settles());
                return int(IDCANCEL);
            });
            Ctl<QPushButton>(props, "btn1072")->click();
        });
        EXPECT_TRUE(colourSeen) << "the colour dialog came up";
    }
}

} // namespace
