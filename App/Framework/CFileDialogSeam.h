#pragma once
// Where the program's file dialogs run (CFileDlg comes here).
//
// Scripted mode (tests): no dialog is shown; each request takes the next
// queued answer (a path, or std::nullopt for Cancel); with none queued it is
// cancelled and counted as unexpected. Every request is logged.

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

    static void SetScripted(bool scripted);
    static bool IsScripted();
    static void QueueAnswer(std::optional<QString> answer);
    static int PendingAnswers();
    static int UnexpectedCount();
    static const std::vector<Request>& Log();
    static void Reset();
};
