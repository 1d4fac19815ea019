#pragma once
// The application object's base: the last target of command routing and the
// owner of the main window pointer. One instance exists at a time; AfxGetApp()
// returns it (nullptr before it is constructed and after it is destroyed).
// The QApplication itself is made by main() (or the test runner) before it.

#include "CCmdTarget.h"

class CFrameWnd;

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    // Start-up and shut-down of the program's own parts (main() calls them).
    virtual bool InitInstance();
    virtual int ExitInstance();

    static CWinApp* AfxGetApp();

    CFrameWnd* m_pMainWnd = nullptr;
};
