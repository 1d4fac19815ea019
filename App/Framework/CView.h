#pragma once
// View base, a mix-in for any widget class that shows the document:
//
//     class CViewTree : public QTreeWidget, public CView { ... };
//
// List the QWidget base first (moc needs the QObject base first). A view takes
// commands first in its own table, then in its document's. Attach it with
// CDocument::AddView (CSplitterWnd::CreateView does so); its destructor
// detaches it.

#include "CCmdTarget.h"

class CDocument;
class QWidget;

class CView : public CCmdTarget {
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The widget this view is (nullptr for a view that is not a widget).
    QWidget* GetWidget();

    // After the view was placed: by default OnUpdate(nullptr, 0, nullptr).
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* pSender, long lHint, void* pHint);

    // Own table first, then the document's.
    bool OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) override;

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};
