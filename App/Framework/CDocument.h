#pragma once
// Document base: the list of attached views and the update of all views.
//
// UpdateAllViews walks a copy of the view list and skips every view that was
// detached meanwhile, so a view's OnUpdate may replace panes (and so detach
// and schedule the deletion of other views) while the walk goes on. Views
// replaced by a splitter are detached at once and deleted later (deleteLater),
// never inside the walk.

#include "CCmdTarget.h"

#include <vector>

class CView;

class CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    void AddView(CView* pView);    // no-op when already attached
    void RemoveView(CView* pView); // no-op when not attached
    bool HasView(const CView* pView) const;
    const std::vector<CView*>& GetViews() const { return m_views; }

    // Calls OnUpdate(pSender, lHint, pHint) of every attached view but pSender,
    // in the order they were attached.
    void UpdateAllViews(CView* pSender, long lHint = 0, void* pHint = nullptr);

    // The framework's own modified flag (the program asks its archive instead).
    virtual bool IsModified();
    virtual void SetModifiedFlag(bool bModified = true);
    virtual bool OnNewDocument();

protected:
    // After pView left the list (and ran its OnDetach): drop pointers to it.
    virtual void OnViewRemoved(CView*) {}

private:
    std::vector<CView*> m_views;
    bool m_bModified = false;
};
