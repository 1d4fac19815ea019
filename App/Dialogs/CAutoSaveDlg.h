#pragma once
// The auto-save question for an archive that was never saved: Save As (3) or
// Turn off AutoSave (4). Enter, Escape and the close box do nothing; only the
// two buttons end it, so DoModal returns 3 or 4 (a scripted run may answer
// something else; callers treat that as "ask again later").
//
// Controls (object names): "btn1124" (Save As), "btn1125" (Turn off), "static1049".

#include "CDialog.h"

class QLabel;
class QPushButton;

class CAutoSaveDlg : public CDialog {
public:
    enum : int { kSaveAs = 3, kTurnOff = 4 };

    explicit CAutoSaveDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_pIcon;
    QLabel* m_pText;
    QPushButton* m_pSaveAs;
    QPushButton* m_pTurnOff;
};
