#include "CQuorvaneApp.h"

#include "CAboutDlg.h"

#include "CMainFrame.h"
#include "CQuorvaneDoc.h"
#include "CResources.h"
#include "CView.h"
#include "CommandIds.h"
#include "PlatformMessagePump.h"

#include <QCoreApplication>

namespace {
// During a save the archive writer calls this between pieces: the window
// repaints, the progress dialog moves and timers run (the frame defers their
// work); user input waits until the save is over.
void PumpMessages(void*) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

CQuorvaneApp::CQuorvaneApp() {
    AddCommand(ID_MENU_HELP_APPABOUT, [this] { OnAppAbout(); });
}

CQuorvaneApp::~CQuorvaneApp() {
    if (PlatformMessagePump::getHook() == &PumpMessages) {
        PlatformMessagePump::setHook(nullptr);
    }
    // The frame (and its views) goes before the document.
    m_pFrame.reset();
    m_pDoc.reset();
}

bool CQuorvaneApp::InitInstance() {
    // The icons and toolbar images are drawn on a second thread meanwhile:
    // the frame needs them first after the language is loaded, the views
    // after the archive is open.
    CResources::PrepareImages();
    // OLE, COM, 3-D controls and the registry key of the framework have no
    // counterpart here.
    m_skin.SetStartMode(0);
    m_skin.Start(1);
    g_pSkin = &m_skin;
    PlatformMessagePump::setHook(&PumpMessages);
    QCoreApplication::instance()->installEventFilter(&m_altLetters);

    m_pDoc = std::make_unique<CQuorvaneDoc>();
    m_pFrame = std::make_unique<CMainFrame>(m_pDoc.get());
    m_pMainWnd = m_pFrame.get();
    if (!m_pDoc->OnNewDocument()) {
        return false;
    }
    for (CView* view : std::vector<CView*>(m_pDoc->GetViews())) {
        if (m_pDoc->HasView(view)) {
            view->OnInitialUpdate();
        }
    }
    m_pFrame->show();
    return true;
}

int CQuorvaneApp::ExitInstance() {
    if (m_pFrame != nullptr) {
        m_pFrame->KillTimer(kAutoSaveTimer);
        m_pFrame->KillTimer(kAutoLockTimer);
    }
    return CWinApp::ExitInstance();
}

void CQuorvaneApp::OnAppAbout() {
    CAboutDlg dlg(m_pFrame.get());
    dlg.DoModal();
}
