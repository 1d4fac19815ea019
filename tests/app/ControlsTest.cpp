// Tooltip button, tooltip label, the notifying list and the list of four modes.

#include "GuiTest.h"

#include "CModeListCtrl.h"
#include "CNotifyListCtrl.h"
#include "CTipButton.h"
#include "CTipStatic.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

namespace {
using ControlsTest = GuiTest;

// Checks two things. An empty text sets no tooltip on a fresh button, and a later text replaces
// the earlier one. The button starts with the pointing-hand cursor until SetArrowCursor swaps it.
TEST_F(ControlsTest, TipButtonTooltipAndCursor) {
    CTipButton b;
    b.SetTooltipText(QString());
    EXPECT_FALSE(b.HasTooltip()) << "an empty text creates nothing";
    b.SetTooltipText(QStringLiteral("first"));
    b.SetTooltipText(QStringLiteral("second"));
    EXPECT_TRUE(b.HasTooltip());
    EXPECT_EQ(b.toolTip(), QStringLiteral("second"));
    // An empty text after a real one keeps the earlier tooltip rather than clearing it.
    b.SetTooltipText(QString());
    EXPECT_EQ(b.toolTip(), QStringLiteral("second"));
    EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
    b.SetArrowCursor();
    EXPECT_EQ(b.cursor().shape(), Qt::ArrowCursor);
}

// The label has no hand cursor until SetHandCursor is called, and only a left click emits clicked.
TEST_F(ControlsTest, TipStaticClickAndHandCursor) {
    CTipStatic s;
    EXPECT_FALSE(s.HasHandCursor());
    s.SetHandCursor();
    EXPECT_EQ(s.cursor().shape(), Qt::PointingHandCursor);
    s.SetTooltipText(QStringLiteral("Choose an icon"));
    EXPECT_EQ(s.toolTip(), QStringLiteral("Choose an icon"));
    // Sized and shown so that the click point (10, 10) falls inside the label.
    s.resize(32, 32);
    s.show();
    QSignalSpy clicked(&s, &CTipStatic::clicked);
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
    // A right click leaves the count at one, so only the left button counts as a click.
    QTest::mouseClick(&s, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);
}

// The notifying list reports each scroll-bar move in either direction, and reports the
// context-menu key only when it is released.
TEST_F(ControlsTest, NotifyListScrollAndContextKey) {
    CNotifyListCtrl list;
    list.setColumnCount(2);
    for (int i = 0; i < 200; ++i) {
        // Each row's second column is 80 wide letters, so at 200x120 both the vertical and the
        // horizontal bar are needed.
        list.addTopLevelItem(new QTreeWidgetItem({QString::number(i), QString(80, u'w')}));
    }
    list.resize(200, 120);
    list.show();
    QSignalSpy scrolled(&list, &CNotifyListCtrl::listScrolled);
    QSignalSpy contextKey(&list, &CNotifyListCtrl::listContextKey);
    // Each value change emits listScrolled once: the two vertical moves give 2, and the horizontal
    // move brings the count to 3.
    list.verticalScrollBar()->setValue(5);
    list.verticalScrollBar()->setValue(9);
    EXPECT_EQ(scrolled.count(), 2);
    list.horizontalScrollBar()->setValue(30);
    EXPECT_EQ(scrolled.count(), 3);

    QTest::keyPress(&list, Qt::Key_Menu);
    EXPECT_EQ(contextKey.count(), 0) << "pressing sends nothing";
    QTest::keyRelease(&list, Qt::Key_Menu);
    EXPECT_EQ(contextKey.count(), 1);
    // Releasing a key other than Menu sends nothing.
    QTest::keyRelease(&list, Qt::Key_A);
    EXPECT_EQ(contextKey.count(), 1);
}
// A list longer than one step of the icon view's layout, at a height where
// a scroll bar is needed only once more than the first step is laid out:
// the view comes to rest with every row in its place.
TEST_F(ControlsTest, ModeListLaysOutALongListWholeAndRests) {
    // Each case is a view mode and a window height, both tried at a width of 660.
    const struct { int mode, height; } cases[] = {{2, 511}, {3, 286}, {3, 358}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " height " << c.height);
        CModeListCtrl list;
        list.SetColumns({QStringLiteral("Name")}, {20}, {false});
        list.SetMode(c.mode);
        list.resize(660, c.height);
        list.show();
        // Lets the shown view take its size before any rows arrive.
        QApplication::processEvents();
        std::vector<CModeListCtrl::Row> rows;
        // 350 rows, each carrying its own index as its id.
        for (int i = 0; i < 350; ++i) {
            rows.push_back({{QStringLiteral("Group %1").arg(i)}, QIcon(), i});
        }
        list.AddRows(rows);
        QListView* view = list.IconView();
        // Pumps events for 400 ms so that deferred layout passes get to run.
        const auto runEvents = [] {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 400) {
                QApplication::processEvents();
            }
        };
        // The first run lets the layout finish, and the filter goes on only afterwards. Any
        // viewport resize counted after that means the view never settles.
        runEvents();
        struct ResizeCounter : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                count += e->type() == QEvent::Resize ? 1 : 0;
                return false;
            }
        } resizes;
        view->viewport()->installEventFilter(&resizes);
        runEvents();
        EXPECT_EQ(resizes.count, 0) << "the view keeps laying itself out";
        // Row 349 is the last row, and a valid rectangle shows the layout reached the end of the
        // list.
        EXPECT_TRUE(view->visualRect(list.Model()->index(349, 0)).isValid()) << "the last row has no place";
    }
}

TEST_F(ControlsTest, ModeListRowsAndSelectionThroughEveryMode) {
    CModeListCtrl list;
    // The third list marks the columns aligned right; the checks below find column 1 right-aligned
    // and column 0 without alignment.
    list.SetColumns({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type")}, {20, 20, 20},
                    {false, true, true});
    list.AddRows({{{QStringLiteral("first"), QStringLiteral("12"), QStringLiteral("a much longer type text")},
                   QIcon(),
                   7},
                  {{QStringLiteral("second")}, QIcon(), 8}});
    // AddRow returns the new row's index; two rows already exist, so the third lands at 2.
    EXPECT_EQ(list.AddRow({QStringLiteral("third"), QStringLiteral("3"), QStringLiteral("c")}, QIcon(), 9),
              2);
    list.resize(400, 200);
    list.show();
    QStandardItemModel* m = list.Model();
    ASSERT_EQ(list.RowCount(), 3);
    // Every cell answers as an item of its own did: text (empty where the
    // row has none), the column's alignment, not editable.
    EXPECT_EQ(m->index(0, 2).data().toString(), QStringLiteral("a much longer type text"));
    EXPECT_EQ(m->index(2, 1).data().toString(), QStringLiteral("3"));
    // The second row gave only a name, so its Size cell holds an empty string.
    EXPECT_EQ(m->index(1, 1).data(), QVariant(QString()));
    EXPECT_EQ(m->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(m->index(0, 0).data(Qt::TextAlignmentRole).isValid());
    for (int c = 0; c < 3; ++c) {
        EXPECT_FALSE(m->flags(m->index(1, c)).testFlag(Qt::ItemIsEditable)) << c;
        EXPECT_TRUE(m->flags(m->index(1, c)).testFlag(Qt::ItemIsSelectable)) << c;
    }
    // RowId and FindRowById map between a row and the id it was added with: row 1 holds id 8, and
    // id 9 sits at row 2.
    EXPECT_EQ(list.RowId(1), 8);
    EXPECT_EQ(list.FindRowById(9), 2);

    std::vector<int> seen;
    // Records every row the list reports as selected, so later checks can read the last one.
    list.onSelectionChanged = [&seen](int row) { seen.push_back(row); };
    list.SelectRow(1);
    // A width set by hand must survive the round through every mode; it is checked after the loop.
    list.DetailsView()->setColumnWidth(0, 123); // as the user drags it
    // Mode 1 shows the details view and the other modes show the icon view, as the choice of
    // hidden view below relies on.
    for (int mode : {0, 2, 3, 1}) {
        list.SetMode(mode);
        // Only the shown view follows the rows; the selection is one.
        EXPECT_EQ(list.CurrentView()->model(), m) << mode;
        QAbstractItemView* hidden = mode == 1 ? static_cast<QAbstractItemView*>(list.IconView())
                                              : static_cast<QAbstractItemView*>(list.DetailsView());
        // The view not shown is detached from the model.
        EXPECT_NE(hidden->model(), m) << mode;
        EXPECT_EQ(list.SelectedRow(), 1) << mode;
        EXPECT_TRUE(list.CurrentView()->selectionModel()->isRowSelected(1, QModelIndex())) << mode;
        EXPECT_TRUE(list.RowLabelRect(1).isValid()) << mode;
    }
    EXPECT_EQ(list.DetailsView()->columnWidth(0), 123);
    // A click in the icon view reaches the owner as a selection.
    list.SetMode(3);
    // Selecting through the icon view's own selection model stands in for a click there.
    list.IconView()->selectionModel()->select(m->index(2, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    EXPECT_EQ(list.SelectedRow(), 2);
    EXPECT_EQ(seen.back(), 2);
    // Rows added while the details view is hidden get fitted columns when it shows.
    list.AddRow({QStringLiteral("fourth"), QStringLiteral("4"), QString(60, u'w')}, QIcon(), 10);
    // Called while the details view is hidden. After switching to mode 1, column 2 must be at
    // least as wide as that text.
    list.FitColumns();
    list.SetMode(1);
    EXPECT_GE(list.DetailsView()->columnWidth(2),
              list.DetailsView()->fontMetrics().horizontalAdvance(QString(60, u'w')));
    // Adding a row and switching mode leave the selection on row 2.
    EXPECT_EQ(list.SelectedRow(), 2);
}

} // namespace
