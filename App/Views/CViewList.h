#pragma once
// The right pane while the tree's selection is the root or a category that
// can be shown: its subcategories, then its items, with type, form, encrypted
// mark, dates and data size, in one of the four display modes (0 large
// icons, 1 details, 2 small icons, 3 list; the option "ViewListMode").

#include "CView.h"

#include <QWidget>

class CModeListCtrl;

class CViewList : public QWidget, public CView {
public:
    explicit CViewList(QWidget* parent = nullptr);
    ~CViewList() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, long lHint, void* pHint) override;
    void OnDetach() override;

    // Refills the list from the archive where the user is: the same rows
    // selected and focused, the same scroll position.
    void Refresh();
    void SetCurrentItem(int row);
    void OpenSelected();
    int FindItemById(int id) const;
    int GetViewMode() const;
    void SetViewMode(int mode);
    int SelectedRow() const;
    CModeListCtrl* List() const { return m_pList; }

    int m_nCategoryId = 0;

    // Command id of a display mode and back.
    static int ModeOfCommand(int nID);
    static int CommandOfMode(int mode);

private:
    void OnModeCommand(int nID);
    void OnContextMenu(const QPoint& global, int row);
    void OnDropDown();
    bool OnKey(int key);

    CModeListCtrl* m_pList;
};
