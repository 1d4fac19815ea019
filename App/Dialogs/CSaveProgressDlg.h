#pragma once
// The modeless progress window of a save. OnInitDialog hands the progress bar
// to the data library as the progress callback's context; ProgressCallback
// moves the bar (the percentage is clamped to 0..100). Enter and Escape do
// not close it; the save command destroys it. Other long work of the data
// library (locking, unlocking) shows it with a text of its own.

#include "CDialog.h"
#include "DLString.h"

#include <QString>

class DataLib;
class QProgressBar;

class CSaveProgressDlg : public CDialog {
public:
    explicit CSaveProgressDlg(DataLib& lib, QWidget* parent = nullptr,
                              const QString& text = QStringLiteral("Saving data, please wait."));
    ~CSaveProgressDlg() override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    static int ProgressCallback(void* context, int percent, DLString fileName);
    QProgressBar* ProgressBar() const { return m_pProgress; }

private:
    DataLib& m_lib;
    QProgressBar* m_pProgress;
};
