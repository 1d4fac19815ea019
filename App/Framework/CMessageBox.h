#pragma once
// The program's one message-box service (and the warning beep). Never call
// QMessageBox's static functions; call this:
//
//     int r = CMessageBox::AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
//
// Scripted mode (tests): no window is shown; each box takes the next queued
// answer, or, when none is queued, its default button (and counts as
// unexpected). Every box and beep is logged in both modes.

#include "AfxTypes.h"

#include <QString>

#include <vector>

class QWidget;

class CMessageBox {
public:
    struct Record {
        QString text;
        QString caption;
        unsigned type = 0;
        int answer = 0;
    };

    // The application title, the caption of every box.
    static QString AppTitle();

    static int Show(QWidget* parent, const QString& text, const QString& caption, unsigned type);
    // Owner: the active window; caption: AppTitle().
    static int AfxMessageBox(const QString& text, unsigned type = MB_OK);
    static void MessageBeep(unsigned type);

    // The answer a box of this type gives when the user just presses Enter.
    static int DefaultAnswer(unsigned type);

    // Seam.
    static void SetScripted(bool scripted);
    static bool IsScripted();
    static void QueueAnswer(int answer);
    static int PendingAnswers();
    static int UnexpectedCount();
    static const std::vector<Record>& Log();
    static const std::vector<unsigned>& Beeps();
    static void Reset(); // clears queue, log, beeps and counts (keeps the mode)
};
