#pragma once
// Where the program's file dialogs run (CFileDlg comes here).
//
// Scripted mode (tests): no dialog is shown; each request takes the next
// queued answer (a path, or std::nullopt for Cancel); with none queued it is
// cancelled and counted as unexpected. Every request is logged.
//
// A request whose initial path names no folder (empty, or a bare file name)
// starts where the user last chose a file in this run, else in the
// documents folder (the home folder when there is none), never in whatever
// folder the program was started from.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

class CFileDialogSeam {
public:
    struct Request {
        bool bSave = false;
        QString initialPath;
        QStringList filters; // Qt name filters, "Pictures (*.png *.jpg)"
    };

    // True when the user confirmed; chosenPath then holds the path.
    static bool Run(const Request& request, QWidget* parent, QString& chosenPath);

    // The folder a dialog for this initial path opens in.
    static QString StartFolder(const QString& initialPath);

    static void SetScripted(bool scripted);
    static bool IsScripted();
    static void QueueAnswer(std::optional<QString> answer);
    static int PendingAnswers();
    static int UnexpectedCount();
    static const std::vector<Request>& Log();
    static void Reset();

private:
    static bool RunDialog(const Request& request, QWidget* parent, QString& chosenPath);
};
