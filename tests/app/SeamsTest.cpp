// The message-box and modal-dialog seams, the dialog base and dialog units.

#include "GuiTest.h"

#include "CAutoSaveDlg.h"
#include "CDialog.h"
#include "CDialogUnits.h"
#include "CFindDlg.h"
#include "CMessageBox.h"
#include "CModalRunner.h"
#include "CTimerScale.h"
#include "OpenMessageBox.h"

#include <QLineEdit>

#include <functional>
#include <memory>

namespace {
using SeamsTest = GuiTest;

// A queued answer is taken by the next box and is not counted as unexpected, while the log keeps
// every box shown, queued or not: four calls give four entries, with the caption left out falling
// back to "Quorvane".
TEST_F(SeamsTest, MessageBoxesTakeQueuedAnswersAndLog) {
    CMessageBox::QueueAnswer(IDNO);
    EXPECT_EQ(CMessageBox::AfxMessageBox(QStringLiteral("Save?"), MB_YESNOCANCEL | MB_ICONEXCLAMATION), IDNO);
    EXPECT_EQ(CMessageBox::UnexpectedCount(), 0);
    // Unexpected boxes answer with their default button.
    EXPECT_EQ(CMessageBox::AfxMessageBox(QStringLiteral("a")), IDOK);
    // MB_DEFBUTTON2 makes No, the second of Yes and No, the default, so the unanswered box returns
    // IDNO.
    EXPECT_EQ(CMessageBox::AfxMessageBox(QStringLiteral("b"), MB_YESNO | MB_DEFBUTTON2), IDNO);
    // With no default flag the first button is the default, so Abort.
    EXPECT_EQ(CMessageBox::AfxMessageBox(QStringLiteral("c"), MB_ABORTRETRYIGNORE), IDABORT);
    EXPECT_EQ(CMessageBox::UnexpectedCount(), 3);
    ASSERT_EQ(CMessageBox::Log().size(), 4u);
    EXPECT_EQ(CMessageBox::Log()[0].text, QStringLiteral("Save?"));
    EXPECT_EQ(CMessageBox::Log()[0].caption, QStringLiteral("Quorvane"));
    EXPECT_EQ(CMessageBox::Log()[0].answer, IDNO);
}

// However short its text, a box is as wide as its caption needs beside the frame's buttons.
TEST_F(SeamsTest, MessageBoxesAreWideEnoughForTheirCaption) {
    const struct {
        const char* text;
        const char* caption;
    } cases[] = {
        {"Value is empty", "Quorvane"},
        {"Cannot open file", "Quorvane"},
        {"x", "A caption that is much longer than the text of its box"},
        {"Value is not in allowed range, \n\nplease try again !", "Font"},
    };
    for (const auto& c : cases) {
        int width = 0;
        int need = 0;
        // The callback gets the box while it is shown; width and need are captured by reference so
        // they can be checked after Show returns.
        OpenMessageBox open([&](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QString::fromLatin1(c.caption));
            width = box->width();
            need = CDialog::CaptionWidthFor(box->font(), box->windowTitle());
        });
        CMessageBox::Show(nullptr, QString::fromLatin1(c.text), QString::fromLatin1(c.caption),
                          MB_OK | MB_ICONEXCLAMATION);
        EXPECT_TRUE(open.Seen()) << c.text;
        // Greater or equal, not equal: a long text such as the last case's may make the box wider
        // than its short caption needs.
        EXPECT_GE(width, need) << c.text;
    }
}

// OnOK refuses to close while the edit is empty, and m_nInits counts how often OnInitDialog runs.
class NameDlg : public CDialog {
public:
    bool OnInitDialog() override {
        ++m_nInits;
        m_edit = new QLineEdit(this);
        // Position and size are in dialog units, turned into pixels by the dialog's own base
        // units.
        m_edit->setGeometry(DialogUnits().MapDialogRect(7, 7, 100, 14));
        return true;
    }
    void OnOK() override {
        if (m_edit->text().isEmpty()) {
            // Returning without CDialog::OnOK leaves the dialog open and DoModal still waiting.
            return; // stays open
        }
        m_strName = m_edit->text();
        CDialog::OnOK();
    }
    int m_nInits = 0;
    QLineEdit* m_edit = nullptr;
    QString m_strName;
};

TEST_F(SeamsTest, ScriptedModalDialogs) {
    NameDlg dlg;
    // The script runs while the dialog is shown; what it returns is what DoModal returns, here
    // IDOK after accept.
    CModalRunner::Queue([](QDialog* d) {
        auto* nd = dynamic_cast<NameDlg*>(d);
        EXPECT_TRUE(nd->isVisible());
        nd->m_edit->setText(QStringLiteral("Bank"));
        nd->accept();
        return nd->result();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_strName, QStringLiteral("Bank"));
    EXPECT_FALSE(dlg.isVisible());

    CModalRunner::Queue([](QDialog* d) {
        d->reject(); // Escape / close box
        return d->result();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Two runs but one init: the edit made in OnInitDialog is not created again when the same
    // dialog is shown a second time.
    EXPECT_EQ(dlg.m_nInits, 1);

    // With the queue empty the runner cancels and counts the dialog as unexpected, and the log
    // keeps all three runs.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "no script: cancelled";
    EXPECT_EQ(CModalRunner::UnexpectedCount(), 1);
    EXPECT_EQ(CModalRunner::Log().size(), 3u);
}

TEST(DialogUnitsTest, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, r;
    };
    // 1*7/4 = 1.75 gives 2; 3.5 gives 4 and -3.5 gives -4; 5*3/2 = 7.5 gives 8; a zero divisor
    // gives -1; 2000000000*3 passes INT_MAX, yet the result is 1500000000, so the product is held
    // wider than int.
    const Case cases[] = {{1, 7, 4, 2}, {2, 7, 4, 4}, {3, 7, 4, 5},  {-2, 7, 4, -4},
                          {5, 3, 2, 8}, {0, 9, 4, 0}, {1, 1, 0, -1}, {2000000000, 3, 4, 1500000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(CDialogUnits::MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
    }
}

TEST(DialogUnitsTest, EdgesAreConvertedNotSizes) {
    // Base units 7 and 16: x pixels are units*7/4, y pixels units*16/8.
    const CDialogUnits du(7, 16);
    EXPECT_EQ(du.ToPixelsX(4), 7);
    EXPECT_EQ(du.ToPixelsY(8), 16);
    // x 1 -> 1.75 -> 2; right edge 3 -> 5.25 -> 5: width 3, while 2 units alone are 4.
    const QRect r = du.MapDialogRect(1, 1, 2, 3);
    // Vertically the edges 1 and 4 map to 2 and 8, so the height is 6.
    EXPECT_EQ(r, QRect(2, 2, 3, 6));
    EXPECT_EQ(du.ToPixelsX(2), 4);
}

TEST(DialogUnitsTest, BaseUnitsFollowTheFont) {
    // Doubling the pixel size must raise both base units.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    const CDialogUnits small(f);
    f.setPixelSize(22);
    const CDialogUnits big(f);
    EXPECT_GT(small.BaseX(), 3);
    EXPECT_GT(big.BaseX(), small.BaseX());
    EXPECT_GT(big.BaseY(), small.BaseY());
}

TEST(TimerScaleTest, MinutesToMsClamps) {
    const int saved = CTimerScale::MsPerMinute();
    // The scale is shared by every test, so it is saved first and put back at the end.
    CTimerScale::SetMsPerMinute(60000);
    EXPECT_EQ(CTimerScale::MinutesToMs(5), 300000);
    EXPECT_EQ(CTimerScale::MinutesToMs(0), 0);
    EXPECT_EQ(CTimerScale::MinutesToMs(-3), 0);
    // A minute count too large for int milliseconds is clamped to INT_MAX.
    EXPECT_EQ(CTimerScale::MinutesToMs(4294967295LL), INT_MAX);
    CTimerScale::SetMsPerMinute(saved);
}
} // namespace

// Each dialog customises its frame with no minimise, maximise or help button; only the find dialog
// keeps a close box.
TEST(DialogFrames, DialogsHaveACloseBoxOnlyAndTheAutoSavePromptNone) {
    struct Case {
        const char* what;
        std::function<QDialog*()> make;
        bool closeBox;
    };
    const Case cases[] = {
        {"find", [] { return static_cast<QDialog*>(new CFindDlg); }, true},
        {"auto-save prompt", [] { return static_cast<QDialog*>(new CAutoSaveDlg); }, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QDialog> dlg(c.make());
        const Qt::WindowFlags f = dlg->windowFlags();
        EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint)) << c.what;
        EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint)) << c.what;
        EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint)) << c.what;
        EXPECT_FALSE(f.testFlag(Qt::WindowContextHelpButtonHint)) << c.what;
        EXPECT_EQ(f.testFlag(Qt::WindowCloseButtonHint), c.closeBox) << c.what;
    }
}
