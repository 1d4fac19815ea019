#pragma once
// The modeless progress window of a save. OnInitDialog hands the progress bar
// to the data library as the progress callback's context; ProgressCallback
// moves the bar (the percentage is clamped to 0..100). Enter and Escape do
// not close it; the save command destroys it.

#include "CDialog.h"
#include "DLString.h"

class DataLib;
class QProgressBar;

class CSaveProgressDlg : public CDialog {
public:
    explicit CSaveProgressDlg(DataLib& lib, QWidget* parent = nullptr);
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
