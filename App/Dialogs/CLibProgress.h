#pragma once
// Long work of the data library (a save, locking, unlocking, a password
// change) under the progress window:
//
//     {
//         CLibProgress progress(doc.m_dataLib, QStringLiteral("Unlocking data, please wait."),
//                               CLibProgress::Show::WhenLong);
//         code = doc.m_dataLib.decryptItems();
//     }
//
// While one lives:
//  - the window is drawn before the work starts; the library's progress
//    callback moves the bar, and the callback and the library's message
//    pump (between the steps of a save, and every so many records while
//    the archive's text is built) let the windows repaint and timers tick;
//    user input waits until the work is over;
//  - the window is application-modal, so no other window takes input (it
//    shows at once for a save, and for other work only once the work has
//    taken a moment, so that a short unlock does not flash a window);
//  - IsActive() is true: the document counts as busy (the frame's timers
//    defer their work), the frame defers the commands that reach it and
//    closing, and work posted through RunWhenIdle waits, until the last
//    one has ended.

#include "DLString.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CSaveProgressDlg;
class DataLib;
class QObject;
class QWidget;

class CLibProgress {
public:
    enum class Show { AtOnce, WhenLong };
    // How long work runs before the window of Show::WhenLong appears.
    static constexpr int kShowAfterMs = 300;
    // How long the window waits at most to be mapped before the work goes on.
    static constexpr int kMapWaitMs = 1000;

    CLibProgress(DataLib& lib, const QString& text, Show show);
    ~CLibProgress();
    CLibProgress(const CLibProgress&) = delete;
    CLibProgress& operator=(const CLibProgress&) = delete;

    static bool IsActive();
    // Runs fn at once when no long work runs; otherwise posts it to run once
    // the last has ended, and only while guard is alive.
    static void RunWhenIdle(QObject* guard, std::function<void()> fn);

    // The progress window, once shown.
    CSaveProgressDlg* Dialog() const;

private:
    static int Callback(void* context, int percent, DLString fileName);
    void ShowWindow();
    // Shows the window mapped and drawn before the work goes on.
    static void ShowPainted(QWidget* window);

    DataLib& m_lib;
    QString m_text;
    std::unique_ptr<CSaveProgressDlg> m_pDlg;
    QElapsedTimer m_clock;
    void* m_pPrevContext;
    int (*m_pPrevCallback)(void*, int, DLString);
};
