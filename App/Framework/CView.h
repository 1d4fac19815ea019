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

    // Called when the view leaves its document (its pane was replaced or the
    // view is destroyed), while GetDocument() still answers. A view clears
    // here every pointer to itself that others keep: a detached view is
    // deleted later, and nothing may reach it meanwhile. (From the
    // destructor only this base version runs: clear there as well.)
    virtual void OnDetach() {}

    // The language table was replaced while the view is shown: set again the
    // language texts the view shows (titles, notices, labels), keeping what
    // the user selected. By default nothing.
    virtual void OnLanguageChanged() {}

    // Own table first, then the document's.
    bool OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) override;

private:
    friend class CDocument;
    CDocument* m_pDocument = nullptr;
};
