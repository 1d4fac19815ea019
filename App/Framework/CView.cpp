/*
 * Ties a view to its document for detaching and command routing.
 */
#include "CView.h"

#include "CDocument.h"

#include <QWidget>

CView::CView() = default;

CView::~CView() {
    if (m_pDocument != nullptr) {
        // Leaves the document's view list so that the document holds no pointer to a destroyed
        // view.
        m_pDocument->RemoveView(this);
    }
}

QWidget* CView::GetWidget() {
    // A cross-cast that yields nullptr when the object is not a widget.
    return dynamic_cast<QWidget*>(this);
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, long, void*) {}

bool CView::OnCmdMsg(int nID, int nCode, CCmdUI* pCmdUI) {
    if (DispatchOwn(nID, nCode, pCmdUI)) {
        return true;
    }
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pCmdUI);
}
