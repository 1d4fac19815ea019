/*
 * Runs every dialog the program shows modally, through QDialog::exec in normal mode, or in
 * scripted mode by showing the dialog and letting the next queued callback pick its result. All
 * functions share one State: the mode flag, the script queue, a count of dialogs met with an empty
 * queue, and a log of dialog class names. Tests set the mode and queue scripts, run the program,
 * then read the counts and log. They call Reset between cases. CancelInnermost closes the topmost
 * popup or modal window as Cancel would, in either mode.
 */
#include "CModalRunner.h"

#include "AfxTypes.h"
#include "CDialog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include <deque>
#include <vector>

namespace {
struct State {
    bool scripted = false;
    std::deque<CModalRunner::Script> scripts;
    int unexpected = 0;
    std::vector<QString> log;
};

// A function-local static is built on first use, whatever order static initialisation runs in.
State& S() {
    static State s;
    return s;
}
} // namespace

int CModalRunner::Run(QDialog* dlg) {
    State& s = S();
    // The name is logged before the mode check, so runs in both modes appear in the log.
    s.log.push_back(QString::fromLatin1(dlg->metaObject()->className()));
    if (!s.scripted) {
        return dlg->exec();
    }
    if (s.scripts.empty()) {
        ++s.unexpected;
        dlg->setResult(IDCANCEL);
        return IDCANCEL;
    }
    Script script = std::move(s.scripts.front());
    s.scripts.pop_front();
    // The script may delete the dialog. The guard then turns null and the hide and restore steps
    // are skipped.
    QPointer<QDialog> guard(dlg);
    // Window-modal, as exec() would make it: while the script runs the
    // program sees a modal dialog (timers wait for it).
    const Qt::WindowModality modality = dlg->windowModality();
    if (modality == Qt::NonModal) {
        dlg->setWindowModality(Qt::WindowModal);
    }
    dlg->show();
    const int result = script(dlg);
    if (guard) {
        guard->hide();
        guard->setWindowModality(modality);
        guard->setResult(result);
    }
    return result;
}

bool CModalRunner::CancelInnermost() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        QPointer<QWidget> guard(popup);
        popup->close();
        if (guard && guard->isVisible()) {
            guard->hide();
        }
        return true;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        return false;
    }
    QPointer<QWidget> guard(modal);
    auto* own = dynamic_cast<CDialog*>(modal);
    auto* dlg = qobject_cast<QDialog*>(modal);
    if (own != nullptr) {
        own->OnCancel();
    } else if (dlg != nullptr) {
        dlg->reject();
    } else {
        modal->close();
    }
    // This runs when the cancel path left the window open, for example a dialog that refuses
    // Escape. That window is then ended with IDCANCEL or Rejected anyway.
    if (guard && guard->isVisible()) {
        if (own != nullptr) {
            own->EndDialog(IDCANCEL);
        } else if (dlg != nullptr) {
            dlg->done(QDialog::Rejected);
        } else {
            guard->hide();
        }
    }
    return true;
}

void CModalRunner::SetScripted(bool scripted) {
    S().scripted = scripted;
}
bool CModalRunner::IsScripted() {
    return S().scripted;
}
void CModalRunner::Queue(Script script) {
    S().scripts.push_back(std::move(script));
}
int CModalRunner::PendingScripts() {
    return static_cast<int>(S().scripts.size());
}
int CModalRunner::UnexpectedCount() {
    return S().unexpected;
}
const std::vector<QString>& CModalRunner::Log() {
    return S().log;
}

// The scripted flag is left as it is.
void CModalRunner::Reset() {
    State& s = S();
    s.scripts.clear();
    s.unexpected = 0;
    s.log.clear();
}
