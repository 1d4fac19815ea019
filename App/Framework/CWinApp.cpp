/*
 * Keeps one global pointer to the latest constructed application object for AfxGetApp.
 */
#include "CWinApp.h"

namespace {
CWinApp* g_theApp = nullptr;
}

CWinApp::CWinApp() {
    g_theApp = this;
}

CWinApp::~CWinApp() {
    // Cleared only while it still points here, so destroying an older object keeps a newer one
    // registered.
    if (g_theApp == this) {
        g_theApp = nullptr;
    }
}

bool CWinApp::InitInstance() {
    return true;
}

int CWinApp::ExitInstance() {
    return 0;
}

CWinApp* CWinApp::AfxGetApp() {
    return g_theApp;
}
