/*
 * Runs file open and save requests through a Qt file dialog or, in scripted mode, from a queue of
 * prepared answers, with all bookkeeping in one process-wide State. Run is the entry point: it
 * logs the request, lets RunDialog produce the answer and remembers the folder of a chosen path.
 * StartFolder offers that folder to later requests whose initial path has no folder of its own.
 * Reset clears the queue, log, count and remembered folder but leaves the scripted flag.
 */
#include "CFileDialogSeam.h"

#include "CModalRunner.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <deque>

namespace {
struct State {
    bool scripted = false;
    // Taken front first; a std::nullopt entry answers as Cancel.
    std::deque<std::optional<QString>> answers;
    int unexpected = 0;
    std::vector<CFileDialogSeam::Request> log;
    QString lastFolder; // of the last path the user chose
};

State& S() {
    // Created on first use and shared by every call in the process.
    static State s;
    return s;
}
} // namespace

QString CFileDialogSeam::StartFolder(const QString& initialPath) {
    // A slash marks a path with a folder part: "report.txt" falls through to the remembered
    // folder, while a file path opens in its folder and a folder path in itself.
    if (initialPath.contains(u'/')) {
        const QFileInfo fi(initialPath);
        return fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
    }
    const State& s = S();
    // The remembered folder is checked again, since it may no longer exist.
    if (!s.lastFolder.isEmpty() && QFileInfo(s.lastFolder).isDir()) {
        return s.lastFolder;
    }
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

bool CFileDialogSeam::Run(const Request& request, QWidget* parent, QString& chosenPath) {
    State& s = S();
    s.log.push_back(request);
    const bool chosen = RunDialog(request, parent, chosenPath);
    // Cancelled runs and chosen paths without a slash leave the remembered folder unchanged.
    if (chosen && chosenPath.contains(u'/')) {
        s.lastFolder = QFileInfo(chosenPath).absolutePath();
    }
    return chosen;
}

bool CFileDialogSeam::RunDialog(const Request& request, QWidget* parent, QString& chosenPath) {
    State& s = S();
    if (s.scripted) {
        // A request with nothing queued is cancelled and counted, so a test can detect a dialog it
        // did not expect.
        if (s.answers.empty()) {
            ++s.unexpected;
            return false;
        }
        std::optional<QString> a = std::move(s.answers.front());
        s.answers.pop_front();
        if (!a) {
            return false;
        }
        chosenPath = *a;
        return true;
    }
    QFileDialog dlg(parent);
    // Qt's own dialog, not the desktop's: a native one runs outside this
    // program's windows, where the auto-lock could not close it.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(request.bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(request.bSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The descriptions already name their patterns.
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!request.filters.isEmpty()) {
        dlg.setNameFilters(request.filters);
    }
    dlg.setDirectory(StartFolder(request.initialPath));
    const QFileInfo fi(request.initialPath);
    // Only the file name is preselected; the folder comes from the setDirectory call above.
    if (!request.initialPath.isEmpty() && !fi.isDir()) {
        dlg.selectFile(fi.fileName());
    }
    // An accepted dialog with no selected file is also treated as Cancel.
    if (CModalRunner::Run(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        return false;
    }
    chosenPath = dlg.selectedFiles().constFirst();
    return true;
}

void CFileDialogSeam::SetScripted(bool scripted) {
    S().scripted = scripted;
}
bool CFileDialogSeam::IsScripted() {
    return S().scripted;
}
void CFileDialogSeam::QueueAnswer(std::optional<QString> answer) {
    S().answers.push_back(std::move(answer));
}
int CFileDialogSeam::PendingAnswers() {
    return static_cast<int>(S().answers.size());
}
int CFileDialogSeam::UnexpectedCount() {
    return S().unexpected;
}
const std::vector<CFileDialogSeam::Request>& CFileDialogSeam::Log() {
    return S().log;
}

void CFileDialogSeam::Reset() {
    State& s = S();
    s.answers.clear();
    s.unexpected = 0;
    s.log.clear();
    s.lastFolder.clear();
}
