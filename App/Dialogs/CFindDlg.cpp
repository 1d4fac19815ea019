/*
 * A one-line search prompt. The edit's text is copied into m_strText on every change and again on
 * OK, and OK closes the dialog only when the text is not empty. The OK button starts disabled and
 * is enabled only while the text is not empty.
 */
#include "CFindDlg.h"

#include "CDialogLayout.h"
#include "LangText.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CFindDlg::CFindDlg(QWidget* parent) : CDialog(parent) {
    setObjectName(QStringLiteral("CFindDlg"));
    const CDialogUnits du = DialogUnits();
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(QStringLiteral("edit1001"));
    m_pEdit->setMinimumWidth(du.ToPixelsX(172));
    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setDefault(true);
    // OK starts disabled because the edit starts empty; the textChanged handler enables it.
    m_pOK->setEnabled(false);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pCancel->setAutoDefault(false);
    for (QPushButton* b : {m_pOK, m_pCancel}) {
        b->setMinimumWidth(du.ToPixelsX(50));
    }
    auto* content = new QVBoxLayout;
    content->addWidget(m_pEdit);
    content->addLayout(CDialogLayout::ButtonRow(du, {m_pOK, m_pCancel}));
    CDialogLayout::Install(this, content, du, 186, 46);
    connect(m_pEdit, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_strText = t;
        m_pOK->setEnabled(!t.isEmpty());
    });
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CFindDlg::OnInitDialog() {
    setWindowTitle(GetLangText(u"STR_CAPTION_FIND"));
    m_pCancel->setText(GetLangText(u"ID_BTN_CANCEL"));
    m_pOK->setText(GetLangText(u"ID_BTN_OK"));
    m_pEdit->setFocus();
    return true;
}

void CFindDlg::OnOK() {
    // The text is read again here, so the check does not rely on a change signal having arrived.
    m_strText = m_pEdit->text();
    if (m_strText.isEmpty()) {
        return; // OK is disabled while the text is empty
    }
    CDialog::OnOK();
}
