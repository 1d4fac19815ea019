#pragma once
// Dialog base in the framework's shape:
//
//     class CPasswordDlg : public CDialog {
//         bool OnInitDialog() override;  // fill controls, language texts
//         void OnOK() override;          // validate, then CDialog::OnOK()
//     };
//     if (dlg.DoModal() == IDOK) ...
//
// DoModal runs OnInitDialog once and then the dialog through CModalRunner
// (scripted in tests). Enter/OK reach OnOK, Escape/close/Cancel reach
// OnCancel; both end with EndDialog(result), and DoModal returns that result.
// A modeless dialog calls Create() instead (OnInitDialog, then show).
// DialogUnits() converts the template's dialog units with this dialog's font.

#include "AfxTypes.h"
#include "CDialogUnits.h"

#include <QDialog>

class CDialog : public QDialog {
public:
    explicit CDialog(QWidget* parent = nullptr);
    ~CDialog() override;

    int DoModal();
    void Create();
    void EndDialog(int nResult);

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    CDialogUnits DialogUnits() const;

    void accept() override;
    void reject() override;

protected:
    void EnsureInitialized();

private:
    bool m_bInitialized = false;
};
