#include "CSetPasswordDlg.h"

#include "CDialogLayout.h"
#include "CFlatButton.h"
#include "CLibProgress.h"
#include "CMessageBox.h"
#include "CStrConv.h"
#include "DataLib.h"
#include "LangText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CSetPasswordDlg::CSetPasswordDlg(DataLib& lib, QWidget* parent) : CDialog(parent), m_lib(lib) {
    setObjectName(QStringLiteral("CSetPasswordDlg"));
    const CDialogUnits du = DialogUnits();
    auto edit = [this, &du](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setEchoMode(QLineEdit::Password);
        e->setMinimumWidth(du.ToPixelsX(120));
        return e;
    };
    m_pNewLabel = new QLabel(QStringLiteral("New password :"), this);
    m_pNew = edit("edit1118");
    m_pNewLabel->setBuddy(m_pNew);
    m_pConfirmLabel = new QLabel(QStringLiteral("Confirm new password :"), this);
    m_pConfirm = edit("edit1038");
    m_pConfirmLabel->setBuddy(m_pConfirm);
    m_pOK = new CFlatButton(this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setDefault(true);
    m_pCancel = new CFlatButton(this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pCancel->setAutoDefault(false);
    auto* content = new QVBoxLayout;
    content->addWidget(m_pNewLabel);
    content->addWidget(m_pNew);
    content->addSpacing(du.ToPixelsY(4));
    content->addWidget(m_pConfirmLabel);
    content->addWidget(m_pConfirm);
    content->addSpacing(du.ToPixelsY(6));
    content->addLayout(CDialogLayout::ButtonRow(du, {m_pOK, m_pCancel}));
    CDialogLayout::Install(this, content, du, 124, 74);
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CSetPasswordDlg::OnInitDialog() {
    m_pOK->setText(GetLangText(u"ID_BTN_OK"));
    m_pCancel->setText(GetLangText(u"ID_BTN_CANCEL"));
    setWindowTitle(GetLangText(u"ID_PASSWORDCONFIRM_CAPTION"));
    m_pNewLabel->setText(GetLangText(u"ID_STATIC_NEWPASSWORD"));
    m_pConfirmLabel->setText(GetLangText(u"ID_STATIC_CONFIRMPASSWORD"));
    m_pNew->setFocus();
    return true;
}

void CSetPasswordDlg::OnOK() {
    if (m_pNew->text() != m_pConfirm->text()) {
        CMessageBox::Show(this, GetLangText(u"STR_CONFIRMPASSWORD_WRONG"), CMessageBox::AppTitle(),
                          MB_OK | MB_ICONERROR);
        m_pNew->clear();
        m_pConfirm->clear();
        m_pNew->setFocus();
        return;
    }
    if (m_lib.unlock(CStrConv::ToDL(m_pNew->text())) == 0) {
        CLibProgress progress(m_lib, QStringLiteral("Unlocking data, please wait."),
                              CLibProgress::Show::WhenLong);
        m_lib.decryptItems();
        EndDialog(IDOK);
        return;
    }
    CMessageBox::Show(this, QStringLiteral("error with password"), CMessageBox::AppTitle(),
                      MB_OK | MB_ICONERROR);
}

void CSetPasswordDlg::done(int r) {
    m_pNew->clear();
    m_pConfirm->clear();
    CDialog::done(r);
}
