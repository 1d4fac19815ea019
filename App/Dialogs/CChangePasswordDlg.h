#pragma once
// The change-password dialog: the current password and the new one twice;
// DataLib::changePassword applies it. The edits are emptied whenever the
// dialog closes.
//
// Controls (object names): "edit1000" (current), "edit1118" (new),
// "edit1120" (confirmation), "ok", "cancel".

#include "CDialog.h"

class DataLib;
class QLabel;
class QLineEdit;
class QPushButton;

class CChangePasswordDlg : public CDialog {
public:
    explicit CChangePasswordDlg(DataLib& lib, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void done(int r) override;

private:
    DataLib& m_lib;
    QLabel* m_pCurrentLabel;
    QLabel* m_pNewLabel;
    QLabel* m_pConfirmLabel;
    QLineEdit* m_pCurrent;
    QLineEdit* m_pNew;
    QLineEdit* m_pConfirm;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
};
