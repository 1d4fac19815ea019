/*
 * Keeps a document's list of attached views and each view's m_pDocument back link in step, and
 * passes updates to the attached views. The update walk copies the list and checks each view again
 * before calling it, so views may be detached while it runs.
 */
#include "CDocument.h"

#include "CView.h"

#include <algorithm>

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // Views may outlive the document (widgets are deleted later): cut their link.
    const std::vector<CView*> views = m_views;
    m_views.clear();
    for (CView* v : views) {
        v->m_pDocument = nullptr;
    }
}

void CDocument::AddView(CView* pView) {
    if (pView == nullptr || HasView(pView)) {
        return;
    }
    m_views.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
    auto it = std::find(m_views.begin(), m_views.end(), pView);
    if (it == m_views.end()) {
        return;
    }
    m_views.erase(it);
    // OnDetach and OnViewRemoved run after the erase, so both already see HasView(pView) as false.
    pView->OnDetach();
    OnViewRemoved(pView);
    // The link is cut only when it still names this document; a link to another document set
    // meanwhile is left alone.
    if (pView->m_pDocument == this) {
        pView->m_pDocument = nullptr;
    }
}

bool CDocument::HasView(const CView* pView) const {
    return std::find(m_views.begin(), m_views.end(), pView) != m_views.end();
}

void CDocument::UpdateAllViews(CView* pSender, long lHint, void* pHint) {
    const std::vector<CView*> snapshot = m_views;
    for (CView* v : snapshot) {
        // Compare pointers only: a detached view is not touched.
        if (v != pSender && HasView(v)) {
            v->OnUpdate(pSender, lHint, pHint);
        }
    }
}

bool CDocument::IsModified() {
    return m_bModified;
}

void CDocument::SetModifiedFlag(bool bModified) {
    m_bModified = bModified;
}

bool CDocument::OnNewDocument() {
    // A new document only clears the modified flag; attached views stay attached.
    m_bModified = false;
    return true;
}
