// Tooltip button, tooltip label and the notifying list.

#include "GuiTest.h"

#include "CNotifyListCtrl.h"
#include "CTipButton.h"
#include "CTipStatic.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {
using ControlsTest = GuiTest;

TEST_F(ControlsTest, TipButtonTooltipAndCursor) {
    CTipButton b;
    b.SetTooltipText(QString());
    EXPECT_FALSE(b.HasTooltip()) << "an empty text creates nothing";
    b.SetTooltipText(QStringLiteral("first"));
    b.SetTooltipText(QStringLiteral("second"));
    EXPECT_TRUE(b.HasTooltip());
    EXPECT_EQ(b.toolTip(), QStringLiteral("second"));
    b.SetTooltipText(QString());
    EXPECT_EQ(b.toolTip(), QStringLiteral("second"));
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
    b.SetArrowCursor();
    EXPECT_EQ(b.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ControlsTest, TipStaticClickAndHandCursor) {
    CTipStatic s;
    EXPECT_FALSE(s.HasHandCursor());
    s.SetHandCursor();
    EXPECT_EQ(s.cursor().shape(), Qt::PointingHandCursor);
    s.SetTooltipText(QStringLiteral("Choose an icon"));
    EXPECT_EQ(s.toolTip(), QStringLiteral("Choose an icon"));
    s.resize(32, 32);
    s.show();
    QSignalSpy clicked(&s, &CTipStatic::clicked);
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(&s, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ControlsTest, NotifyListScrollAndContextKey) {
    CNotifyListCtrl list;
    list.setColumnCount(2);
    for (int i = 0; i < 200; ++i) {
        list.addTopLevelItem(new QTreeWidgetItem({QString::number(i), QString(80, u'w')}));
    }
    list.resize(200, 120);
    list.show();
    QSignalSpy scrolled(&list, &CNotifyListCtrl::listScrolled);
    QSignalSpy contextKey(&list, &CNotifyListCtrl::listContextKey);
    list.verticalScrollBar()->setValue(5);
    list.verticalScrollBar()->setValue(9);
    EXPECT_EQ(scrolled.count(), 2);
    list.horizontalScrollBar()->setValue(30);
    EXPECT_EQ(scrolled.count(), 3);

    QTest::keyPress(&list, Qt::Key_Menu);
    EXPECT_EQ(contextKey.count(), 0) << "pressing sends nothing";
    QTest::keyRelease(&list, Qt::Key_Menu);
    EXPECT_EQ(contextKey.count(), 1);
    QTest::keyRelease(&list, Qt::Key_A);
    EXPECT_EQ(contextKey.count(), 1);
}
} // namespace
