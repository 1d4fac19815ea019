#pragma once
// A list control with the four display modes of the program's lists:
// 0 large icons, 1 details (columns), 2 small icons, 3 list. One model and one
// selection model feed a details view (QTreeView) and an icon view
// (QListView); the mode decides which one is shown. Only the shown view
// follows the model (a hidden one would lay out every row at each refill);
// both share one selection. Single selection; rows carry their object's id
// under Qt::UserRole of column 0.
//
// Signals reach the owner through the callbacks: selection changes (the row or
// -1), activation (double-click or Enter), context menus (global position, the
// row under the pointer or -1) and keys not used by the views.

#include <QIcon>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class CListModel;
class QListView;
class QStackedLayout;
class QStandardItemModel;
class QTreeView;
class QAbstractItemView;
class QItemSelectionModel;

class CModeListCtrl : public QWidget {
public:
    explicit CModeListCtrl(QWidget* parent = nullptr);

    QStandardItemModel* Model() const;
    QTreeView* DetailsView() const { return m_pDetails; }
    QListView* IconView() const { return m_pIcons; }
    // The view shown in the current mode.
    QAbstractItemView* CurrentView() const;

    void SetMode(int mode); // taken modulo 4
    int Mode() const { return m_nMode; }

    // widths are the columns' least widths: FitColumns widens a column to
    // its title and its texts in the current font.
    void SetColumns(const QStringList& titles, const std::vector<int>& widths,
                    const std::vector<bool>& rightAligned);
    void SetColumnTitles(const QStringList& titles); // and fits the columns
    // Sizes each column of the details view to its title and its widest
    // text (the first thousand rows), at least its least width. Called after
    // the rows were filled.
    void FitColumns();
    void Clear();
    // Appends a row: texts per column, icon, id.
    int AddRow(const QStringList& texts, const QIcon& icon, int id);
    struct Row {
        QStringList texts;
        QIcon icon;
        int id;
    };
    // Appends rows in one go (a long list fills far faster than row by row).
    void AddRows(const std::vector<Row>& rows);
    int RowCount() const;
    int RowId(int row) const;
    QString RowText(int row) const;
    int FindRowById(int id) const;

    int SelectedRow() const; // -1 for none
    void SelectRow(int row); // -1 clears the selection
    // Makes the row the current (focused) one without selecting it.
    void SetFocusRow(int row);
    // Where the user is in the list: the selected and the focused row (by
    // their ids), the scroll position, and whether the selected row was in
    // sight. A refill of the same category puts it back with RestorePlace;
    // a selected row that was in sight stays in sight when the refill moved
    // it (a renamed row sorts elsewhere).
    struct Place {
        int selectedId = 0;
        int focusId = 0;
        QPoint scroll;
        bool selectedShown = false;
    };
    Place GetPlace() const;
    void RestorePlace(const Place& place);
    // The visual rectangle of a row's label in this widget's coordinates.
    QRect RowLabelRect(int row) const;
    void SetBackground(const QColor& color);

    std::function<void(int row)> onSelectionChanged;
    std::function<void(int row)> onActivated;
    std::function<void(const QPoint& global, int row)> onContextMenu;
    // Return true when the key was taken.
    std::function<bool(int key)> onKey;
    std::function<void()> onFocusIn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Attaches the view to the model (with the shared selection) or detaches it.
    void Follow(QAbstractItemView* view, bool follow);

    CListModel* m_pModel;
    QItemSelectionModel* m_pSelection;
    QTreeView* m_pDetails;
    QListView* m_pIcons;
    QStackedLayout* m_pStack;
    int m_nMode = 1;
    std::vector<int> m_minWidths;
    bool m_bColumnsToFit = false;    // fitted when the details view shows again
    std::vector<int> m_columnWidths; // else these, as they were when it hid
};
