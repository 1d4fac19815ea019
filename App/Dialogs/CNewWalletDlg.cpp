#include "CNewWalletDlg.h"

#include "CDialogLayout.h"
#include "CFlatButton.h"
#include "CNameOrder.h"
#include "CStrConv.h"
#include "DataLib.h"
#include "LangText.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kBuiltInData = -1;
}

CNewWalletDlg::CNewWalletDlg(DataLib& lib, const QString& formsFolder, QWidget* parent)
    : CDialog(parent), m_lib(lib), m_strFormsFolder(formsFolder) {
    setObjectName(QStringLiteral("CNewWalletDlg"));
    const CDialogUnits du = DialogUnits();
    m_pLabel = new QLabel(QStringLiteral("C&hoose language"), this);
    m_pLabel->setObjectName(QStringLiteral("static1019"));
    m_pCombo = new QComboBox(this);
    m_pCombo->setObjectName(QStringLiteral("combo1020"));
    m_pCombo->setEditable(false);
    m_pCombo->setMaxVisibleItems(8);
    m_pCombo->setMinimumWidth(du.ToPixelsX(123));
    m_pLabel->setBuddy(m_pCombo);
    m_pOK = new CFlatButton(QStringLiteral("OK"), this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setDefault(true);
    m_pCancel = new CFlatButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pCancel->setAutoDefault(false);
    auto* content = new QVBoxLayout;
    content->addWidget(m_pLabel);
    content->addWidget(m_pCombo);
    content->addSpacing(du.ToPixelsY(6));
    content->addLayout(CDialogLayout::ButtonRow(du, {m_pOK, m_pCancel}));
    CDialogLayout::Install(this, content, du, 127, 50);
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CNewWalletDlg::OnInitDialog() {
    setWindowTitle(GetLangText(u"ID_NEWWALLETDLG_CAPTION"));
    m_pOK->setText(GetLangText(u"ID_BTN_OK"));
    m_pCancel->setText(GetLangText(u"ID_BTN_CANCEL"));
    m_pLabel->setText(GetLangText(u"ID_STATIC_CHOOOSELANG"));

    m_files = m_lib.listFormsFiles(CStrConv::ToDL(m_strFormsFolder));
    // The box keeps its entries sorted by name; equal names keep list order.
    auto insertSorted = [this](const QString& name, int data) {
        int at = 0;
        while (at < m_pCombo->count() && CNameOrder::Compare(m_pCombo->itemText(at), name) <= 0) {
            ++at;
        }
        m_pCombo->insertItem(at, name, data);
        return at;
    };
    for (int i = 0; i < m_files.getCount(); ++i) {
        insertSorted(CStrConv::ToQ(m_files[i].displayName), i);
    }
    m_pCombo->setCurrentIndex(insertSorted(QString::fromLatin1(kBuiltInName), kBuiltInData));
    m_pCombo->setFocus();
    return true;
}

void CNewWalletDlg::OnOK() {
    const int index = m_pCombo->currentData().isValid() ? m_pCombo->currentData().toInt() : kBuiltInData;
    if (index < 0 || index >= m_files.getCount()) {
        m_strResult = QString::fromLatin1(kBuiltInName);
    } else {
        m_strResult = CStrConv::ToQ(m_files[index].path);
    }
    CDialog::OnOK();
}
