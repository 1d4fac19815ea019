#include "CLibProgress.h"

#include "CMainFrame.h"
#include "CSaveProgressDlg.h"
#include "DataLib.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
int g_nActive = 0;
struct Waiting {
    QPointer<QObject> guard;
    std::function<void()> fn;
};
std::vector<Waiting>& WaitingWork() {
    static std::vector<Waiting> work;
    return work;
}
} // namespace

CLibProgress::CLibProgress(DataLib& lib, const QString& text, Show show)
    : m_lib(lib), m_text(text), m_pPrevContext(lib.progressContext), m_pPrevCallback(lib.progressCallback) {
    ++g_nActive;
    m_clock.start();
    m_lib.setProgressCallback(&CLibProgress::Callback);
    m_lib.setProgressContext(this);
    if (show == Show::AtOnce) {
        ShowWindow();
    }
}

CLibProgress::~CLibProgress() {
    m_pDlg.reset();
    m_lib.setProgressCallback(m_pPrevCallback);
    m_lib.setProgressContext(m_pPrevContext);
    if (--g_nActive > 0) {
        return;
    }
    // Posted, so that it runs after the caller has finished with the result.
    std::vector<Waiting> work;
    work.swap(WaitingWork());
    for (Waiting& w : work) {
        if (w.guard != nullptr) {
            QTimer::singleShot(0, w.guard.data(), std::move(w.fn));
        }
    }
}

bool CLibProgress::IsActive() {
    return g_nActive > 0;
}

void CLibProgress::RunWhenIdle(QObject* guard, std::function<void()> fn) {
    if (!IsActive()) {
        fn();
        return;
    }
    WaitingWork().push_back({guard, std::move(fn)});
}

void CLibProgress::ShowPainted(QWidget* window) {
    // The work that follows runs on this thread and lets the event loop run
    // only now and then: until the window manager has mapped the window and
    // it has been drawn once, its area would stay black. Waiting is short
    // (the map is a round trip to the display) and bounded.
    QElapsedTimer waited;
    waited.start();
    while (window->windowHandle() != nullptr && !window->windowHandle()->isExposed() &&
           waited.elapsed() < kMapWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    window->repaint();
    // The drawing goes out to the display.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

CSaveProgressDlg* CLibProgress::Dialog() const {
    return m_pDlg.get();
}

void CLibProgress::ShowWindow() {
    // Over the window the user works in: a password prompt, else the frame.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr) {
        owner = g_pMainFrame;
    }
    m_pDlg = std::make_unique<CSaveProgressDlg>(m_lib, owner, m_text);
    m_pDlg->setWindowModality(Qt::ApplicationModal);
    m_pDlg->Create();
    ShowPainted(m_pDlg.get());
    // The dialog hands its bar to the library; the callback stays ours.
    m_lib.setProgressContext(this);
}

int CLibProgress::Callback(void* context, int percent, DLString) {
    auto* self = static_cast<CLibProgress*>(context);
    if (self == nullptr) {
        return 0;
    }
    if (self->m_pDlg == nullptr && self->m_clock.elapsed() >= kShowAfterMs) {
        self->ShowWindow();
    }
    if (self->m_pDlg != nullptr) {
        self->m_pDlg->ProgressBar()->setValue(std::clamp(percent, 0, 100));
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return 0;
}
