#pragma once
// Static splitter: one row of columns or one column of rows, each pane a
// widget (a view, or a nested splitter).
//
//     m_wndOuter.CreateStatic(1, 2);
//     m_wndOuter.CreateView(0, 0, new CViewTree(...), QSize(300, 100), pDoc);
//     m_wndOuter.SetColumnInfo(0, nTreeWidth, 0);
//     m_wndOuter.RecalcLayout();
//
// Sizes follow the framework's rules: every pane but the last gets its ideal
// size on RecalcLayout() (applied at the first resize when the splitter is not
// shown yet; GetColumnInfo reports the ideal size until then), the last one
// takes the rest and all later growth;
// dragging a bar makes the current sizes the ideal ones. OnTrackEnd() runs
// after the user releases the mouse on a bar (override it to keep sizes).
//
// Routing: OnCmdMsg offers a command to each pane in row-major order (a pane
// that is a CCmdTarget: a view or a nested splitter); the first that accepts
// ends the search.
//
// Make panes without a parent (a child made with the splitter as parent would
// be taken in as an extra pane by QSplitter); SetPane takes ownership.
//
// Replacing a pane (SetPane / CreateView on an occupied pane) detaches the
// old pane at once (its views leave the document) and deletes it later, so a
// replacement during CDocument::UpdateAllViews is safe.

#include "CCmdTarget.h"

#include <QSize>
#include <QSplitter>

#include <vector>

class CDocument;
class CView;

class CSplitterWnd : public QSplitter, public CCmdTarget {
public:
    explicit CSplitterWnd(QWidget* parent = nullptr);
    ~CSplitterWnd() override;

    // Only 1 x n (side by side) or n x 1 (stacked) grids are supported.
    bool CreateStatic(int nRows, int nCols);
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }

    QWidget* GetPane(int row, int col) const;
    // Puts pWidget into the pane (replacing what is there) with an ideal size.
    void SetPane(int row, int col, QWidget* pWidget, QSize idealSize = QSize());
    // As SetPane for a view, and attaches it to pDoc first when given.
    void CreateView(int row, int col, CView* pView, QSize idealSize, CDocument* pDoc);
    // Detaches and schedules deletion of the pane's widget; leaves the pane empty.
    void DeletePane(int row, int col);

    void SetColumnInfo(int col, int cxIdeal, int cxMin);
    void GetColumnInfo(int col, int& cxCur, int& cxMin) const;
    void SetRowInfo(int row, int cyIdeal, int cyMin);
    void GetRowInfo(int row, int& cyCur, int& cyMin) const;
    void RecalcLayout();

    bool OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) override;

    // Detaches every view in pWidget (itself included) from its document.
    static void DetachViews(QWidget* pWidget);

protected:
    virtual void OnTrackEnd();
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int IndexOf(int row, int col) const;
    void StoreCurrentAsIdeal();
    void ApplyLayout();
    int CurrentSize(int index) const;

    struct PaneInfo {
        QWidget* widget = nullptr;
        int ideal = 0;
        int min = 0;
    };
    int m_nRows = 0;
    int m_nCols = 0;
    std::vector<PaneInfo> m_panes;
    bool m_bLayoutPending = false;
};
