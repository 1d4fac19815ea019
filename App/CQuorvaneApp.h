#pragma once
// The application object: starts the skin engine, makes the document and the
// main frame, runs the document's start-up (OnNewDocument, where options,
// skin, language and the archive are loaded), the views' initial update, and
// shows the frame. It owns the skin engine for the whole run (g_pSkin).
//
// The About command (32923) is the application's own.

#include "CAltLetterFilter.h"
#include "CSkinDispatch.h"
#include "CWinApp.h"

#include <memory>

class CMainFrame;
class CQuorvaneDoc;

class CQuorvaneApp : public CWinApp {
public:
    CQuorvaneApp();
    ~CQuorvaneApp() override;

    bool InitInstance() override;
    int ExitInstance() override;
    void OnAppAbout();

    CQuorvaneDoc* GetDoc() const { return m_pDoc.get(); }
    CMainFrame* GetFrame() const { return m_pFrame.get(); }

private:
    CSkinDispatch m_skin;
    CAltLetterFilter m_altLetters;
    std::unique_ptr<CQuorvaneDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
};
