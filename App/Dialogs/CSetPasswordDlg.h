#pragma once
// The new-password dialog: the password twice, compared exactly; a match is
// made the archive password (DataLib::unlock, then decryptItems). The edits
// are emptied whenever the dialog closes.
//
// Controls (object names): "edit1118" (new), "edit1038" (confirmation), "ok", "cancel".

#include "CDialog.h"

class DataLib;
class QLabel;
class QLineEdit;
class QPushButton;

class CSetPasswordDlg : public CDialog {
public:
    explicit CSetPasswordDlg(DataLib& lib, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;
    void done(int r) override;

private:
    DataLib& m_lib;
    QLabel* m_pNewLabel;
    QLabel* m_pConfirmLabel;
    QLineEdit* m_pNew;
    QLineEdit* m_pConfirm;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
};
