#include "CMySplitterWnd.h"

#include "CMainFrame.h"
#include "CQuorvaneDoc.h"

CMySplitterWnd::CMySplitterWnd(QWidget* parent, bool bNested) : CSplitterWnd(parent), m_bNested(bNested) {}

void CMySplitterWnd::OnTrackEnd() {
    CSplitterWnd::OnTrackEnd();
    if (m_bNested && g_pMainFrame != nullptr) {
        int cy = 0;
        int min = 0;
        GetRowInfo(1, cy, min);
        g_pMainFrame->m_nFilesPaneHeight = cy;
        if (g_pDoc != nullptr) {
            g_pDoc->m_nViewItemFileSize = cy;
        }
    }
    if (g_pDoc != nullptr) {
        g_pDoc->SaveSettings();
    }
}
