#include "CFileDialogSeam.h"

#include <QFileDialog>
#include <QFileInfo>

#include <deque>

namespace {
struct State {
    bool scripted = false;
    std::deque<std::optional<QString>> answers;
    int unexpected = 0;
    std::vector<CFileDialogSeam::Request> log;
};

State& S() {
    static State s;
    return s;
}
} // namespace

bool CFileDialogSeam::Run(const Request& request, QWidget* parent, QString& chosenPath) {
    State& s = S();
    s.log.push_back(request);
    if (s.scripted) {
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
    dlg.setAcceptMode(request.bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(request.bSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The descriptions already name their patterns.
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!request.filters.isEmpty()) {
        dlg.setNameFilters(request.filters);
    }
    if (!request.initialPath.isEmpty()) {
        const QFileInfo fi(request.initialPath);
        if (fi.isDir()) {
            dlg.setDirectory(fi.absoluteFilePath());
        } else {
            dlg.setDirectory(fi.absolutePath());
            dlg.selectFile(fi.fileName());
        }
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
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
}
