// Every dialog window of the program, in English and in German: a dialog
// frame (no minimise or maximise box, a fixed size, so a window manager adds
// no resize handle), room for its caption, no cut text, and its controls kept
// off the frame by a margin. Pictures of each go to the test artifacts.

#include "RecordDialogsFixture.h"

#include "CAboutDlg.h"
#include "CAppFolders.h"
#include "CAutoSaveDlg.h"
#include "CCategoryDlg.h"
#include "CChangePasswordDlg.h"
#include "CChooseIconDlg.h"
#include "CFindDlg.h"
#include "CFontColorDlg.h"
#include "CFormManagerDlg.h"
#include "CGeneralPropertiesSheet.h"
#include "CItemPropertiesSheet.h"
#include "CNewItemDlg.h"
#include "CNewWalletDlg.h"
#include "CPasswordDlg.h"
#include "CSetPasswordDlg.h"
#include "DialogChecks.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <memory>

namespace {

// Controls a user reads or clicks lie at least `margin` pixels inside the
// window on every side.
void ExpectMargins(QWidget* top, int margin) {
    // Shrinks the window rectangle by the margin on every side. For example, a 300x200 window with
    // margin 6 leaves x from 6 to 293 and y from 6 to 193.
    const QRect inner = top->rect().adjusted(margin, margin, -margin, -margin);
    for (QWidget* w : top->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLabel*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr ||
                             qobject_cast<QAbstractButton*>(w) != nullptr ||
                             qobject_cast<QComboBox*>(w) != nullptr;
        // Skips hidden widgets and widgets of another window. It also skips the inner parts of
        // line edits and combo boxes, which are judged by their parent control.
        if (!control || !w->isVisible() || w->window() != top ||
            qobject_cast<QLineEdit*>(w->parent()) != nullptr ||
            qobject_cast<QComboBox*>(w->parent()) != nullptr) {
            continue;
        }
        // The widget's rectangle in the window's coordinates, found by mapping its origin.
        const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inner.contains(r))
            << top->objectName().toStdString() << ": " << w->objectName().toStdString() << " at " << r.x()
            << "," << r.y() << " " << r.width() << "x" << r.height() << " in " << top->width() << "x"
            << top->height();
    }
}

class DialogFramesTest : public RecordDialogsTest {};

TEST_F(DialogFramesTest, EveryDialogHasAFixedFrameItsCaptionAndUncutTexts) {
    // An encrypted category holding one item gives the category and item dialogs a record to open
    // on.
    const int cat = AddCategory(u"Vault", 0, 1);
    const int item = AddItem(u"Visa", cat);
    Select(cat);
    FontChoice font;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CDialog>()> make;
    };
    const Case cases[] = {
        {"about", [] { return std::make_unique<CAboutDlg>(); }},
        {"auto-save", [] { return std::make_unique<CAutoSaveDlg>(); }},
        {"new-category", [&] { return std::make_unique<CCategoryDlg>(Doc(), CCategoryDlg::kModeNew); }},
        {"category-properties",
         [&] { return std::make_unique<CCategoryDlg>(Doc(), CCategoryDlg::kModeProperties); }},
        {"change-password", [&] { return std::make_unique<CChangePasswordDlg>(Lib()); }},
        {"icons", [&] { return std::make_unique<CChooseIconDlg>(Doc().m_imageListSmall, 3); }},
        {"find", [] { return std::make_unique<CFindDlg>(); }},
        {"font", [&] { return std::make_unique<CFontColorDlg>(font, QStringLiteral("Font"), nullptr); }},
        {"forms-manager", [&] { return std::make_unique<CFormManagerDlg>(Lib()); }},
        {"options",
         [] {
             return std::make_unique<CGeneralPropertiesSheet>(GetLangText(u"STR_CAPTION_OPTIONS"), nullptr,
                                                              0);
         }},
        {"item-properties",
         [&] {
             return std::make_unique<CItemPropertiesSheet>(Doc(), item,
                                                           GetLangText(u"STR_CAPTION_ITEMPROPERTIES"));
         }},
        {"new-item", [&] { return std::make_unique<CNewItemDlg>(Doc()); }},
        {"new-wallet",
         [&] { return std::make_unique<CNewWalletDlg>(Lib(), TempPath(QStringLiteral("Forms/"))); }},
        {"password", [&] { return std::make_unique<CPasswordDlg>(Lib()); }},
        {"set-password", [&] { return std::make_unique<CSetPasswordDlg>(Lib()); }},
    };
    // The dark skin pads buttons and fields: the dialogs grow with it.
    QDir().mkpath(CAppFolders::Skins());
    // QFile::copy does not overwrite, so this fails if the skin file is already in the skins
    // folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/runtime/Skins/Graphite.skf"),
                            CAppFolders::Skins() + QStringLiteral("Graphite.skf")));
    struct Look {
        bool german;
        const char* skin;
    };
    // Three looks: English without a skin, German without a skin, and German with the Graphite
    // skin.
    for (const Look& look : {Look{false, nullptr}, Look{true, nullptr}, Look{true, "Graphite"}}) {
        const bool german = look.german;
        // Scoped to one iteration, so the language table is emptied before the next look loads.
        LanguageScope lang(german);
        Doc().m_strSkinName = look.skin != nullptr ? QString::fromLatin1(look.skin) : COptions::NoSkinName();
        Doc().ApplySkin();
        // For example, "de-Graphite" gives pictures named dialog-about-de-Graphite.png.
        const QString variant =
            QString::fromLatin1(german ? "de" : "en") +
            (look.skin != nullptr ? QStringLiteral("-") + QLatin1String(look.skin) : QString());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + variant.toStdString());
            // Each look builds a new dialog, so its layout is computed in that look's language and
            // skin.
            std::unique_ptr<CDialog> dlg = c.make();
            // Events are flushed after Create so the dialog is laid out before anything is
            // measured.
            dlg->Create();
            Flush();
            const Qt::WindowFlags f = dlg->windowFlags();
            EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint));
            EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
            EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize()) << "a dialog frame has no resize handle";
            // The dialog sits at its one allowed size: minimum and maximum are equal.
            EXPECT_EQ(dlg->size(), dlg->minimumSize());
            // The title bar shows the caption in bold beside the frame's
            // icon and close box (some 80 pixels in common themes).
            QFont bold = dlg->font();
            bold.setBold(true);
            // A 200-pixel bold caption needs a dialog at least 280 pixels wide.
            EXPECT_GE(dlg->width(), QFontMetrics(bold).horizontalAdvance(dlg->windowTitle()) + 80)
                << dlg->windowTitle().toStdString();
            // Checks the texts at this size and again after the dialog is shrunk as far as it
            // goes.
            ExpectNoCutText(dlg.get());
            ExpectMargins(dlg.get(), 6);
            SaveShot(dlg.get(), QStringLiteral("dialog-%1-%2").arg(QLatin1String(c.name), variant));
            // Hidden before the next dialog is made.
            dlg->hide();
        }
    }
    // Puts back the unskinned look so the skin does not carry over past this test.
    Doc().m_strSkinName = COptions::NoSkinName();
    Doc().ApplySkin();
}

} // namespace
