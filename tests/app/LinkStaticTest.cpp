// The hyperlink label: error texts, click results through the seams, hover.

#include "GuiTest.h"

#include "CLinkStatic.h"
#include "CMessageBox.h"
#include "CShellOpener.h"

#include <QTest>

namespace {
using LinkStaticTest = GuiTest;

// Codes with no entry of their own, such as 1 and -7, fall back to a text that quotes the code.
// The comparison is exact, so the line breaks and the trailing space of the sharing-violation text
// are part of what is checked.
TEST_F(LinkStaticTest, ErrorTexts) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30,
         "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {1, "Unknown Error (1) occurred."},
        {-7, "Unknown Error (-7) occurred."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CLinkStatic::ErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
    }
}

// The constructor's text also becomes the target. SetURL replaces only the target and the tooltip,
// while the shown text and the pointing-hand cursor stay.
TEST_F(LinkStaticTest, TargetComesFromTheTextAndTooltipFollowsSetUrl) {
    CLinkStatic label(QStringLiteral("x"));
    EXPECT_EQ(label.GetURL(), QStringLiteral("x"));
    label.SetURL(QStringLiteral("https://example.org/q"));
    EXPECT_EQ(label.toolTip(), QStringLiteral("https://example.org/q"));
    EXPECT_EQ(label.text(), QStringLiteral("x"));
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
}

// The queued result makes the next open succeed. The label then switches from its unvisited colour
// to its visited colour, and neither a message box nor a beep happens.
TEST_F(LinkStaticTest, SuccessfulOpenMarksVisited) {
    CLinkStatic label(QStringLiteral("support"));
    label.SetURL(QStringLiteral("mailto:help@example.org"));
    EXPECT_EQ(label.CurrentColour(), 0x00EE0000u);
    CShellOpener::QueueResult(CShellOpener::kOpened);
    label.OnClicked();
    EXPECT_TRUE(label.GetVisited());
    EXPECT_EQ(label.CurrentColour(), 0x008B1A55u);
    ASSERT_EQ(CShellOpener::Log().size(), 1u);
    EXPECT_EQ(CShellOpener::Log()[0], QUrl(QStringLiteral("mailto:help@example.org")))
        << "passed on unchanged";
    EXPECT_TRUE(CMessageBox::Log().empty());
    EXPECT_TRUE(CMessageBox::Beeps().empty());
}

// A failed open queues the error code instead of success. The report is a fixed prefix followed by
// ErrorText of that same code, with one exclamation beep before the box.
TEST_F(LinkStaticTest, FailedOpenBeepsReportsAndStaysUnvisited) {
    CLinkStatic label(QStringLiteral("https://example.org"));
    CShellOpener::QueueResult(26);
    label.OnClicked();
    EXPECT_FALSE(label.GetVisited());
    ASSERT_EQ(CMessageBox::Beeps().size(), 1u);
    EXPECT_EQ(CMessageBox::Beeps()[0], unsigned(MB_ICONEXCLAMATION));
    ASSERT_EQ(CMessageBox::Log().size(), 1u);
    EXPECT_EQ(CMessageBox::Log()[0].text,
              QStringLiteral("Unable to open hyperlink:\n\nA sharing violation occurred. "));
    EXPECT_EQ(CMessageBox::Log()[0].caption, QStringLiteral("Quorvane"));
    EXPECT_EQ(CMessageBox::Log()[0].type, unsigned(MB_ICONEXCLAMATION | MB_OK));
}

// No result is queued because the refused scheme never reaches the opener. The report ends with
// the text of code 31, and the label stays unvisited.
TEST_F(LinkStaticTest, RefusedSchemeReportsWithoutOpening) {
    CLinkStatic label(QStringLiteral("javascript:alert(1)"));
    label.OnClicked();
    EXPECT_TRUE(CShellOpener::Log().empty());
    EXPECT_FALSE(label.GetVisited());
    ASSERT_EQ(CMessageBox::Log().size(), 1u);
    EXPECT_TRUE(CMessageBox::Log()[0].text.endsWith(CLinkStatic::ErrorText(31)));
}

// The label must be shown and sized so the real click at (5, 5) lands inside it. With nothing
// queued, the test expects the open to count as a success and mark the label visited.
TEST_F(LinkStaticTest, ClickWithTheMouseOpens) {
    CLinkStatic label(QStringLiteral("https://example.org"));
    label.resize(200, 20);
    label.show();
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(label.GetVisited());
}

// By default the underline appears only between an enter event and a leave event, and the colour
// is also checked while the pointer is over the label. The same event objects are sent again to
// the two labels below. Mode 1 keeps the underline through enter and leave, and mode 0 never shows
// it, even while hovered.
TEST_F(LinkStaticTest, UnderlineModes) {
    CLinkStatic hover(QStringLiteral("a"));
    EXPECT_FALSE(hover.IsUnderlined());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&hover, &enter);
    EXPECT_TRUE(hover.IsOverControl());
    EXPECT_TRUE(hover.IsUnderlined());
    EXPECT_EQ(hover.CurrentColour(), 0x000000FFu);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&hover, &leave);
    EXPECT_FALSE(hover.IsUnderlined());

    CLinkStatic always(QStringLiteral("b"));
    always.SetUnderline(1);
    EXPECT_TRUE(always.IsUnderlined());
    QCoreApplication::sendEvent(&always, &enter);
    QCoreApplication::sendEvent(&always, &leave);
    EXPECT_TRUE(always.IsUnderlined());

    CLinkStatic never(QStringLiteral("c"));
    never.SetUnderline(0);
    QCoreApplication::sendEvent(&never, &enter);
    EXPECT_FALSE(never.IsUnderlined());
}
} // namespace
