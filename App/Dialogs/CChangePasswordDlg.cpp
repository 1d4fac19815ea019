#include "CChangePasswordDlg.h"

#include "CDialogLayout.h"
#include "CFlatButton.h"
#include "CLibProgress.h"
#include "CMessageBox.h"
#include "CStrConv.h"
#include "CUnreadableFilesMsg.h"
#include "DLError.h"
#include "DataLib.h"
#include "LangText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

CChangePasswordDlg::CChangePasswordDlg(DataLib& lib, QWidget* parent) : CDialog(parent), m_lib(lib) {
    setObjectName(QStringLiteral("CChangePasswordDlg"));
    const CDialogUnits du = DialogUnits();
    auto edit = [this, &du](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setEchoMode(QLineEdit::Password);
        e->setMinimumWidth(du.ToPixelsX(119));
        return e;
    };
    m_pCurrentLabel = new QLabel(QStringLiteral("Current password :"), this);
    m_pCurrent = edit("edit1000");
    m_pCurrentLabel->setBuddy(m_pCurrent);
    m_pNewLabel = new QLabel(QStringLiteral("New password :"), this);
    m_pNew = edit("edit1118");
    m_pNewLabel->setBuddy(m_pNew);
    m_pConfirmLabel = new QLabel(QStringLiteral("Confirm new password :"), this);
    m_pConfirm = edit("edit1120");
    m_pConfirmLabel->setBuddy(m_pConfirm);
    m_pOK = new CFlatButton(this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setDefault(true);
    m_pCancel = new CFlatButton(this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pCancel->setAutoDefault(false);
    auto* content = new QVBoxLayout;
    for (auto [label, e] : {std::pair<QLabel*, QLineEdit*>{m_pCurrentLabel, m_pCurrent},
                            {m_pNewLabel, m_pNew},
                            {m_pConfirmLabel, m_pConfirm}}) {
        if (label != m_pCurrentLabel) {
            content->addSpacing(du.ToPixelsY(4));
        }
        content->addWidget(label);
        content->addWidget(e);
    }
    content->addSpacing(du.ToPixelsY(6));
    content->addLayout(CDialogLayout::ButtonRow(du, {m_pOK, m_pCancel}));
    CDialogLayout::Install(this, content, du, 124, 101);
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
    int code = 0;
    {
        // A locked archive is deciphered and enciphered anew.
        CLibProgress progress(m_lib, QStringLiteral("Changing the password, please wait."),
                              CLibProgress::Show::WhenLong);
        code = m_lib.changePassword(CStrConv::ToDL(m_pCurrent->text()), CStrConv::ToDL(m_pNew->text()));
    }
    // A damaged attached file that the change would have every save write
    // anew: nothing to retry until it is deleted.
    if (code != 0 && code != DL_ERR_PASSWORD && m_lib.getUnreadableItemIds().getCount() == 0 &&
        CUnreadableFilesMsg::ShowIfAny(m_lib, this)) {
        EndDialog(IDCANCEL);
        return;
    }
    if (code != 0) {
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
