#include "CChangePasswordDlg.h"

#include "CMessageBox.h"
#include "CStrConv.h"
#include "DataLib.h"
#include "LangText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CChangePasswordDlg::CChangePasswordDlg(DataLib& lib, QWidget* parent) : CDialog(parent), m_lib(lib) {
    setObjectName(QStringLiteral("CChangePasswordDlg"));
    const CDialogUnits du = DialogUnits();
    setFixedSize(du.ToPixelsX(124), du.ToPixelsY(101));
    auto edit = [this, &du](const char* name, int y) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setEchoMode(QLineEdit::Password);
        e->setGeometry(du.MapDialogRect(2, y, 119, 12));
        return e;
    };
    m_pCurrentLabel = new QLabel(QStringLiteral("Current password :"), this);
    m_pCurrentLabel->setGeometry(du.MapDialogRect(2, 2, 120, 8));
    m_pCurrent = edit("edit1000", 11);
    m_pNewLabel = new QLabel(QStringLiteral("New password :"), this);
    m_pNewLabel->setGeometry(du.MapDialogRect(2, 33, 115, 8));
    m_pNew = edit("edit1118", 42);
    m_pConfirmLabel = new QLabel(QStringLiteral("Confirm new password :"), this);
    m_pConfirmLabel->setGeometry(du.MapDialogRect(2, 55, 118, 8));
    m_pConfirm = edit("edit1120", 64);
    m_pOK = new QPushButton(this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setFlat(true);
    m_pOK->setDefault(true);
    m_pOK->setGeometry(du.MapDialogRect(39, 85, 40, 14));
    m_pCancel = new QPushButton(this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pCancel->setFlat(true);
    m_pCancel->setAutoDefault(false);
    m_pCancel->setGeometry(du.MapDialogRect(82, 85, 40, 14));
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CChangePasswordDlg::OnInitDialog() {
    m_pOK->setText(GetLangText(u"ID_BTN_OK"));
    m_pCancel->setText(GetLangText(u"ID_BTN_CANCEL"));
    setWindowTitle(GetLangText(u"ID_PASSWORDCHANGE_CAPTION"));
    m_pCurrentLabel->setText(GetLangText(u"ID_STATIC_CURRENTPASSWORD"));
    m_pNewLabel->setText(GetLangText(u"ID_STATIC_NEWPASSWORD"));
    m_pConfirmLabel->setText(GetLangText(u"ID_STATIC_CONFIRMPASSWORD"));
    m_pCurrent->setFocus();
    return true;
}

void CChangePasswordDlg::OnOK() {
    if (m_pNew->text() != m_pConfirm->text()) {
        CMessageBox::Show(this, GetLangText(u"STR_CONFIRMPASSWORD_WRONG"), CMessageBox::AppTitle(),
                          MB_OK | MB_ICONERROR);
        m_pNew->clear();
        m_pConfirm->clear();
        m_pNew->setFocus();
        return;
    }
    if (m_lib.changePassword(CStrConv::ToDL(m_pCurrent->text()), CStrConv::ToDL(m_pNew->text())) != 0) {
        CMessageBox::Show(this, GetLangText(u"STR_PASSWORDCHANGE_WRONG"), CMessageBox::AppTitle(),
                          MB_OK | MB_ICONERROR);
        m_pCurrent->clear();
        m_pCurrent->setFocus();
        return;
    }
    EndDialog(IDOK);
}

void CChangePasswordDlg::done(int r) {
    m_pCurrent->clear();
    m_pNew->clear();
    m_pConfirm->clear();
    CDialog::done(r);
}
