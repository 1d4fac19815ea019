// The colour picker popup: layout, chosen cell, keyboard moves, endings and
// placement on the screen.

#include "GuiTest.h"

#include "CColorPopupWnd.h"
#include "CModalRunner.h"

#include <QApplication>
#include <QColorDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
constexpr int D = CColorPopupWnd::kDefaultCell;
constexpr int C = CColorPopupWnd::kCustomCell;
constexpr int N = CColorPopupWnd::kNoCell;
const QString kAuto = QStringLiteral("Automatic");
const QString kMore = QStringLiteral("More color");

class ColorPopupTest : public GuiTest {
protected:
    void TearDown() override {
        m_owner.reset();
        GuiTest::TearDown();
    }
    CColorPopupWnd* Open(COLORREF colour, COLORREF def, const QString& defText, const QString& custText,
                         QRect anchor = QRect(100, 100, 40, 20)) {
        if (!m_owner) {
            m_owner = std::make_unique<QWidget>();
        }
        auto* p = new CColorPopupWnd(anchor, colour, def, m_owner.get(), defText, custText);
        m_changes = std::make_unique<QSignalSpy>(p, &CColorPopupWnd::selChange);
        m_oks = std::make_unique<QSignalSpy>(p, &CColorPopupWnd::selEndOk);
        m_cancels = std::make_unique<QSignalSpy>(p, &CColorPopupWnd::selEndCancel);
        return p;
    }
    static void Send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton) {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static COLORREF Arg(const QSignalSpy& spy, int i) { return spy.at(i).at(0).value<COLORREF>(); }

    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<QSignalSpy> m_changes, m_oks, m_cancels;
};

TEST_F(ColorPopupTest, LayoutAndChosenCell) {
    struct Case {
        COLORREF colour, def;
        bool defText, custText;
        int chosen;
    } const cases[] = {
        {RGBColor(255, 0, 0), 0, false, false, 16},            // in the table
        {RGBColor(1, 2, 3), 0, false, false, N},               // nowhere, no custom cell
        {RGBColor(1, 2, 3), 0, true, true, C},                 // custom cell stands for it
        {RGBColor(0, 0, 0), RGBColor(0, 0, 0), true, true, D}, // default wins over Black
        {RGBColor(0, 0, 0), RGBColor(0, 0, 0), false, true, 0},
        {0xFF0000FFu, 0, false, false, 16}, // the top byte is no part of a colour
    };
    for (const Case& c : cases) {
        QPointer<CColorPopupWnd> p =
            Open(c.colour, c.def, c.defText ? kAuto : QString(), c.custText ? kMore : QString());
        EXPECT_EQ(p->GetChosen(), c.chosen) << std::hex << c.colour;
        EXPECT_EQ(p->GetCurrent(), N);
        p->Cancel();
        ASSERT_EQ(m_cancels->count(), 1);
        EXPECT_EQ(Arg(*m_cancels, 0), c.colour & 0xFFFFFFu);
        Flush();
        EXPECT_TRUE(p.isNull()) << "the popup deletes itself";
    }

    CColorPopupWnd* bare = Open(0, 0, QString(), QString());
    EXPECT_EQ(bare->size(), QSize(148, 94));
    EXPECT_EQ(bare->CellRect(0), QRect(2, 2, 18, 18));
    EXPECT_EQ(bare->CellRect(39), QRect(2 + 7 * 18, 2 + 4 * 18, 18, 18));
    EXPECT_EQ(bare->CellAt(QPoint(2 + 7 * 18 + 5, 2 + 4 * 18 + 5)), 39);
    EXPECT_EQ(bare->CellAt(QPoint(1, 1)), N);
    bare->Cancel();

    CColorPopupWnd* full =
        Open(0, 0, kAuto, QStringLiteral("A much longer text than the grid is wide, surely"));
    const QRect def = full->CellRect(D), cust = full->CellRect(C), first = full->CellRect(0),
                last = full->CellRect(39);
    EXPECT_GT(full->width(), 148);
    EXPECT_EQ(def.top(), 2);
    EXPECT_GT(first.top(), def.bottom()) << "the grid starts under the default cell";
    EXPECT_GT(cust.top(), last.bottom()) << "the custom cell lies under the grid";
    EXPECT_LE(cust.bottom(), full->height() - 1);
    for (int cell : {D, C, 0, 20, 39}) {
        EXPECT_EQ(full->CellAt(full->CellRect(cell).center()), cell);
    }
    full->Cancel();
}

TEST_F(ColorPopupTest, KeyboardMoves) {
    struct Case {
        bool def, cust;
        int from, key, to;
    } const cases[] = {
        {false, false, 3, Qt::Key_Down, 11}, {false, false, 35, Qt::Key_Down, 0},
        {true, false, 35, Qt::Key_Down, D},  {true, true, 35, Qt::Key_Down, C},
        {false, false, 11, Qt::Key_Up, 3},   {false, false, 3, Qt::Key_Up, 39},
        {false, true, 3, Qt::Key_Up, C},     {true, true, 3, Qt::Key_Up, D},
        {false, false, 7, Qt::Key_Right, 8}, {false, false, 39, Qt::Key_Right, 0},
        {true, false, 39, Qt::Key_Right, D}, {false, false, 8, Qt::Key_Left, 7},
        {false, false, 9, Qt::Key_Left, 8},  {false, false, 0, Qt::Key_Left, 39},
        {true, true, 0, Qt::Key_Left, D},    {true, false, D, Qt::Key_Down, 0},
        {true, false, D, Qt::Key_Up, 39},    {true, true, D, Qt::Key_Up, C},
        {true, true, D, Qt::Key_Left, C},    {true, true, D, Qt::Key_Right, 0},
        {true, true, C, Qt::Key_Down, D},    {false, true, C, Qt::Key_Down, 0},
        {false, true, C, Qt::Key_Right, 0},  {true, true, C, Qt::Key_Up, 39},
        {true, true, C, Qt::Key_Left, 39},   {false, false, N, Qt::Key_Down, 0},
        {false, true, N, Qt::Key_Right, C},  {true, true, N, Qt::Key_Left, D},
        {false, false, N, Qt::Key_Up, 39},
    };
    for (const Case& c : cases) {
        CColorPopupWnd* p = Open(RGBColor(1, 2, 3), 0, c.def ? kAuto : QString(), c.cust ? kMore : QString());
        EXPECT_EQ(p->NextCell(c.from, c.key), c.to)
            << c.def << c.cust << " from " << c.from << " key " << c.key;
        p->Cancel();
    }
}

TEST_F(ColorPopupTest, EscapeAfterMovesCancelsWithTheOpeningColour) {
    const COLORREF initial = RGBColor(1, 2, 3);
    QPointer<CColorPopupWnd> p = Open(initial, RGBColor(9, 9, 9), kAuto, kMore);
    QTest::keyClick(p, Qt::Key_Down); // none -> custom
    QTest::keyClick(p, Qt::Key_Down); // custom -> default
    QTest::keyClick(p, Qt::Key_Down); // default -> 0
    QTest::keyClick(p, Qt::Key_Right);
    ASSERT_EQ(m_changes->count(), 4);
    EXPECT_EQ(Arg(*m_changes, 0), initial) << "the custom cell previews the opening colour";
    EXPECT_EQ(Arg(*m_changes, 1), RGBColor(9, 9, 9));
    EXPECT_EQ(Arg(*m_changes, 2), RGBColor(0, 0, 0));
    EXPECT_EQ(Arg(*m_changes, 3), RGBColor(165, 42, 0));
    QTest::keyClick(p, Qt::Key_Escape);
    ASSERT_EQ(m_cancels->count(), 1);
    EXPECT_EQ(Arg(*m_cancels, 0), initial);
    EXPECT_EQ(m_oks->count(), 0);
    ASSERT_FALSE(p.isNull());
    p->close(); // a late close reports nothing more
    QTest::keyClick(p, Qt::Key_Return);
    EXPECT_EQ(m_cancels->count() + m_oks->count(), 1) << "the ending is reported once";
    Flush();
    EXPECT_TRUE(p.isNull());
}

TEST_F(ColorPopupTest, MouseAcceptsInsideAndCancelsOutside) {
    CColorPopupWnd* p = Open(RGBColor(1, 2, 3), 0, QString(), QString());
    Send(p, QEvent::MouseMove, p->CellRect(13).center());
    EXPECT_EQ(p->GetCurrent(), 13);
    Send(p, QEvent::MouseMove, QPoint(0, 0)); // the frame: no cell, nothing changes
    EXPECT_EQ(p->GetCurrent(), 13);
    Send(p, QEvent::MouseButtonRelease, p->CellRect(13).center(), Qt::LeftButton);
    ASSERT_EQ(m_oks->count(), 1);
    EXPECT_EQ(Arg(*m_oks, 0), RGBColor(0, 0, 255));

    p = Open(RGBColor(1, 2, 3), 0, QString(), QString());
    Send(p, QEvent::MouseMove, p->CellRect(16).center());
    Send(p, QEvent::MouseButtonRelease, QPoint(p->width() + 5, 5), Qt::LeftButton);
    EXPECT_EQ(m_oks->count(), 0);
    ASSERT_EQ(m_cancels->count(), 1);
    EXPECT_EQ(Arg(*m_cancels, 0), RGBColor(1, 2, 3));
}

TEST_F(ColorPopupTest, CustomCellRunsTheColourDialog) {
    const COLORREF initial = RGBColor(10, 20, 30);
    for (bool confirm : {false, true}) {
        QColor seen;
        CModalRunner::Queue([&](QDialog* dlg) {
            auto* cd = qobject_cast<QColorDialog*>(dlg);
            seen = cd->currentColor();
            cd->setCurrentColor(QColor(200, 100, 50));
            return confirm ? IDOK : IDCANCEL;
        });
        CColorPopupWnd* p = Open(initial, 0, kAuto, kMore);
        QTest::keyClick(p, Qt::Key_Down); // custom cell
        QTest::keyClick(p, Qt::Key_Space);
        EXPECT_EQ(seen, QColor(10, 20, 30)) << "the dialog opens on the opening colour";
        if (confirm) {
            ASSERT_EQ(m_oks->count(), 1);
            EXPECT_EQ(Arg(*m_oks, 0), RGBColor(200, 100, 50));
            EXPECT_EQ(m_cancels->count(), 0);
        } else {
            ASSERT_EQ(m_cancels->count(), 1);
            EXPECT_EQ(Arg(*m_cancels, 0), initial);
            EXPECT_EQ(m_oks->count(), 0);
        }
    }
    EXPECT_EQ(CModalRunner::UnexpectedCount(), 0);
}

TEST_F(ColorPopupTest, StaysOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QRect anchor;
        const char* what;
    } const cases[] = {
        {QRect(screen.left() + 50, screen.top() + 50, 40, 20), "room below"},
        {QRect(screen.right() - 30, screen.top() + 50, 40, 20), "near the right edge"},
        {QRect(screen.left() - 80, screen.top() + 50, 40, 20), "left of the screen"},
        {QRect(screen.left() + 50, screen.bottom() - 30, 40, 20), "near the bottom"},
    };
    for (const Case& c : cases) {
        CColorPopupWnd* p = Open(0, 0, kAuto, kMore, c.anchor);
        const QRect g = p->geometry();
        EXPECT_TRUE(screen.contains(g)) << c.what;
        if (g.top() >= c.anchor.bottom()) {
            EXPECT_EQ(g.top(), c.anchor.top() + c.anchor.height()) << c.what << ": just below the button";
        } else {
            EXPECT_EQ(g.top() + g.height(), c.anchor.top()) << c.what << ": just above the button";
        }
        p->Cancel();
    }
}
} // namespace
