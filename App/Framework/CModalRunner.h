#pragma once
// The one place where dialogs run modally (CDialog::DoModal comes here; so
// does any other QDialog the program runs, a QColorDialog for example:
// `QColorDialog dlg(initial, this); if (CModalRunner::Run(&dlg) == QDialog::Accepted) ...`).
//
// Scripted mode (tests): the dialog is shown window-modal (so that
// QApplication::activeModalWidget() finds it) without a nested event loop and
// the next queued script decides it: the script gets the dialog (controls in
// place, OnInitDialog done), may drive it, and returns the result code
// (IDOK, IDCANCEL or a dialog's own). With no script queued the dialog is
// answered IDCANCEL and counted as unexpected.

#include <QString>

#include <functional>
#include <vector>

class QDialog;

class CModalRunner {
public:
    using Script = std::function<int(QDialog* dlg)>;

    static int Run(QDialog* dlg);

    // Closes the innermost window that holds the program, as Cancel would:
    // an open popup (menu, colour popup, drop-down list) first, else the
    // modal dialog on top. A CDialog goes through its OnCancel (a property
    // sheet undoes its pages, the forms manager its forms edit); a dialog
    // that Escape does not end is ended all the same with IDCANCEL; a
    // message box ends with no button pressed, which its caller reads as
    // Cancel. Its caller's DoModal returns when the event loop comes back to
    // it. Works in both modes. False when nothing was open.
    static bool CancelInnermost();

    static void SetScripted(bool scripted);
    static bool IsScripted();
    static void Queue(Script script);
    static int PendingScripts();
    static int UnexpectedCount();
    // Class names (metaObject) of every dialog run, in order.
    static const std::vector<QString>& Log();
    static void Reset();
};
