#include "CPasswordDlg.h"

#include "CDialogLayout.h"
#include "CFlatButton.h"
#include "CLibProgress.h"
#include "CMessageBox.h"
#include "CStrConv.h"
#include "DataLib.h"
#include "Item.h"
#include "LangText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPasswordDlg::CPasswordDlg(DataLib& lib, QWidget* parent) : CDialog(parent), m_lib(lib) {
    setObjectName(QStringLiteral("CPasswordDlg"));
    const CDialogUnits du = DialogUnits();
    m_pLabel = new QLabel(QStringLiteral("Insert password :"), this);
    m_pLabel->setObjectName(QStringLiteral("static1014"));
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(QStringLiteral("edit1015"));
    m_pEdit->setEchoMode(QLineEdit::Password);
    m_pEdit->setMinimumWidth(du.ToPixelsX(119));
    m_pLabel->setBuddy(m_pEdit);
    m_pOK = new CFlatButton(this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setEnabled(false);
    m_pCancel = new CFlatButton(QStringLiteral("&Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pCancel->setAutoDefault(false);
    auto* content = new QVBoxLayout;
    content->addWidget(m_pLabel);
    content->addWidget(m_pEdit);
    content->addSpacing(du.ToPixelsY(6));
    content->addLayout(CDialogLayout::ButtonRow(du, {m_pOK, m_pCancel}));
    CDialogLayout::Install(this, content, du, 123, 50);
    connect(m_pEdit, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_pOK->setEnabled(!t.isEmpty()); });
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CPasswordDlg::OnInitDialog() {
    m_pOK->setText(GetLangText(u"ID_BTN_OK"));
    m_pCancel->setText(GetLangText(u"ID_BTN_CANCEL"));
    setWindowTitle(GetLangText(u"ID_PASSWORDDLG_CAPTION"));
    m_pLabel->setText(GetLangText(u"ID_STATIC_INSERTPASSWORD"));
    m_pEdit->setFocus();
    return true;
}

void CPasswordDlg::OnOK() {
    if (m_pEdit->text().isEmpty()) {
        return; // OK is disabled while the edit is empty
    }
    if (m_lib.unlock(CStrConv::ToDL(m_pEdit->text())) == 0) {
        if (DecipherItems(m_lib, this) == 0) {
            EndDialog(IDOK);
            return;
        }
        // The password was taken but the locked items could not be read:
        // the caller must not go on as if they were.
        CMessageBox::Show(this, QStringLiteral("error with password"), CMessageBox::AppTitle(),
                          MB_OK | MB_ICONERROR);
        EndDialog(IDCANCEL);
        return;
    }
    CMessageBox::Show(this, GetLangText(u"STR_PASSWORD_WRONG"), CMessageBox::AppTitle(),
                      MB_OK | MB_ICONERROR);
    m_pEdit->setFocus();
    m_pEdit->selectAll();
}

int CPasswordDlg::DecipherItems(DataLib& lib, QWidget* parent) {
    int code = 0;
    {
        CLibProgress progress(lib, QStringLiteral("Unlocking data, please wait."),
                              CLibProgress::Show::WhenLong);
        code = lib.decryptItems();
    }
    const DLArray<int> unreadable = lib.getUnreadableItemIds();
    if (code == 0 || lib.hasLockedItems() || unreadable.getCount() == 0) {
        return code;
    }
    // Every item left locked is damaged: the archive is unlocked all the same.
    QString names;
    for (int id : unreadable) {
        if (const Item* item = lib.lookupItem(id)) {
            names += (names.isEmpty() ? QString() : QStringLiteral("\n")) + CStrConv::ToQ(item->getName());
        }
    }
    CMessageBox::Show(parent,
                      GetLangFormat(QStringLiteral("STR_ITEMS_NOT_DECIPHERED"), CStrConv::ToDL(names)),
                      CMessageBox::AppTitle(), MB_OK | MB_ICONWARNING);
    return 0;
}

void CPasswordDlg::done(int r) {
    m_pEdit->clear();
    CDialog::done(r);
}
