#pragma once
// The right pane while a search node is selected: the items whose values
// contain the node's query, with their place in the category tree, in the
// library's order. Each search node keeps its own display mode.

#include "CView.h"

#include <QWidget>

class CModeListCtrl;
class QTreeWidgetItem;

class CViewSearchResult : public QWidget, public CView {
public:
    explicit CViewSearchResult(QWidget* parent = nullptr);
    ~CViewSearchResult() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, long lHint, void* pHint) override;
    void OnDetach() override;
    // Column titles and cell texts again, the selected row kept.
    void OnLanguageChanged() override;
    // Searches again (after lock and unlock).
    void Refresh();
    int GetViewMode() const;
    void SetViewMode(int mode);
    void OpenSelected();
    CModeListCtrl* List() const { return m_pList; }

    QString m_strQuery;

private:
    QTreeWidgetItem* SearchNode() const;
    void OnSelection(int row);
    void OnModeCommand(int nID);
    void OnContextMenu(const QPoint& global, int row);
    bool OnKey(int key);

    CModeListCtrl* m_pList;
    int m_nNodeId = 0; // the search node this view shows
};
