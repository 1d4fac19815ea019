#include "CDialog.h"

#include "CModalRunner.h"

CDialog::CDialog(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // A dialog frame: title and close box, no minimise, maximise or help
    // buttons (a dialog that has no close box sets its own flags).
}

CDialog::~CDialog() = default;

void CDialog::EnsureInitialized() {
    if (!m_bInitialized) {
        m_bInitialized = true;
        OnInitDialog();
    }
}

int CDialog::DoModal() {
    EnsureInitialized();
    return CModalRunner::Run(this);
}

void CDialog::Create() {
    EnsureInitialized();
    show();
}

void CDialog::EndDialog(int nResult) {
    done(nResult);
}

bool CDialog::OnInitDialog() {
    return true;
}

void CDialog::OnOK() {
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

CDialogUnits CDialog::DialogUnits() const {
    return CDialogUnits(font());
}

void CDialog::accept() {
    OnOK();
}

void CDialog::reject() {
    OnCancel();
}
