#pragma once
// The password prompt: asks for the archive password and unlocks the archive
// with it (DataLib::unlock, then decryptItems). OK stays disabled while the
// edit is empty; a refused password keeps the dialog open. IDOK means the
// archive is unlocked and its items deciphered. The edit is emptied whenever
// the dialog closes; the password is never kept.
//
// Controls (object names): "edit1015", "static1014", "ok", "cancel".

#include "CDialog.h"

class DataLib;
class QLabel;
class QLineEdit;
class QPushButton;

class CPasswordDlg : public CDialog {
public:
    explicit CPasswordDlg(DataLib& lib, QWidget* parent = nullptr);
    // Deciphers the locked items with the held password, with the progress
    // window: 0, or the failure. Items whose cipher text is damaged stay
    // locked and do not count as a failure: the user is told their names.
    static int DecipherItems(DataLib& lib, QWidget* parent);
    bool OnInitDialog() override;
    void OnOK() override;
    void done(int r) override;

private:
    DataLib& m_lib;
    QLabel* m_pLabel;
    QLineEdit* m_pEdit;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
};
