#pragma once
// Asks for the text to search. OK is enabled exactly while the text is not
// empty; on OK m_strText holds it.
//
// Controls (object names): "edit1001", "ok", "cancel".

#include "CDialog.h"

class QLineEdit;
class QPushButton;

class CFindDlg : public CDialog {
public:
    explicit CFindDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;

    QString m_strText;

private:
    QLineEdit* m_pEdit;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
};
