#include "CNewItemDlg.h"

#include "CDialogLayout.h"
#include "CFormCombo.h"
#include "CMessageBox.h"
#include "CQuorvaneDoc.h"
#include "CViewTree.h"
#include "LangText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
DLFont ToDLFont(const COptions::Font& f) {
    return DLFont(CStrConv::ToDL(f.face), f.size, static_cast<int>(f.color & 0x00FFFFFFu), f.effect);
}
} // namespace

CNewItemDlg::CNewItemDlg(CQuorvaneDoc& doc, QWidget* parent) : CDialog(parent), m_doc(doc) {
    setObjectName(QStringLiteral("CNewItemDlg"));
    const CDialogUnits du = DialogUnits();
    setWindowTitle(QStringLiteral("Create new Item :"));
    m_pLblName = new QLabel(QStringLiteral("&Item name :"), this);
    m_pLblName->setObjectName(QStringLiteral("static1099"));
    m_pName = new QLineEdit(this);
    m_pName->setObjectName(QStringLiteral("edit1002"));
    m_pName->setMinimumWidth(du.ToPixelsX(100));
    m_pLblName->setBuddy(m_pName);
    m_pLblForm = new QLabel(QStringLiteral("&Form :"), this);
    m_pLblForm->setObjectName(QStringLiteral("static1100"));
    m_pForm = new QComboBox(this);
    m_pForm->setObjectName(QStringLiteral("combo1001"));
    m_pForm->setMinimumWidth(du.ToPixelsX(100));
    m_pLblForm->setBuddy(m_pForm);
    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setDefault(true);
    m_pOK->setEnabled(false);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pCancel->setAutoDefault(false);
    for (QPushButton* b : {m_pOK, m_pCancel}) {
        b->setMinimumSize(du.ToPixelsX(50), du.ToPixelsY(14));
    }
    auto* grid = new QGridLayout;
    grid->addWidget(m_pLblName, 0, 0);
    grid->addWidget(m_pName, 0, 1);
    grid->addWidget(m_pLblForm, 1, 0);
    grid->addWidget(m_pForm, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pOK);
    buttons->addWidget(m_pCancel);
    auto* main = new QVBoxLayout;
    main->addLayout(grid);
    main->addStretch(1);
    main->addLayout(buttons);
    CDialogLayout::Install(this, main, du, 154, 53);

    connect(m_pName, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    connect(m_pForm, &QComboBox::activated, this, [this] { UpdateOK(); });
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CNewItemDlg::OnInitDialog() {
    m_pLblForm->setText(GetLangText(u"STR_NEWITEM_LABEL_FORM"));
    m_pLblName->setText(GetLangText(u"STR_NEWITEM_LABEL_ITEMNAME"));
    m_pCancel->setText(GetLangText(u"ID_BTN_CANCEL"));
    m_pOK->setText(GetLangText(u"ID_BTN_OK"));
    setWindowTitle(GetLangText(u"STR_CAPTION_NEWITEM"));
    m_nTargetCategoryId = m_doc.GetTargetCategoryId();
    const Category* category = m_doc.m_dataLib.findCategory(m_nTargetCategoryId);
    CFormCombo::Fill(m_pForm, m_doc.m_dataLib);
    if (category != nullptr) {
        CFormCombo::Select(m_pForm, category->getDefaultForm());
    }
    m_pName->setFocus();
    return true;
}

void CNewItemDlg::UpdateOK() {
    m_pOK->setEnabled(!m_pName->text().isEmpty() && m_pForm->currentIndex() >= 0);
}

void CNewItemDlg::OnOK() {
    m_strName = m_pName->text();
    const int formId = CFormCombo::SelectedFormId(m_pForm);
    if (m_strName.isEmpty() || formId == 0) {
        return; // OK is disabled then
    }
    CDialog::OnOK();
    DataLib& lib = m_doc.m_dataLib;
    const Category* category = lib.findCategory(m_nTargetCategoryId);
    auto item = std::make_unique<Item>(&lib);
    item->setCategory(m_nTargetCategoryId);
    item->setEncrypted(Item::LOCK_PLAIN);
    item->setForm(formId);
    item->setId(lib.newId(kObjItem));
    item->setName(CStrConv::ToDL(m_strName));
    const int icon = category != nullptr ? category->getIcon() : item->getIcon();
    item->setIcon(icon);
    item->setNameFont(ToDLFont(m_doc.m_fontPreddefField));
    item->setValueFont(ToDLFont(m_doc.m_fontPreddefValue));
    item->setBackgroundColor(static_cast<int>(m_doc.m_clrPreddefItemBg & 0x00FFFFFFu));
    const int id = item->getId();
    const int code = lib.addObject(item.get());
    if (code != 0) {
        CMessageBox::AfxMessageBox(
            QStringLiteral("Cannot add \"%1\" to the archive (error %2).").arg(m_strName).arg(code),
            MB_OK | MB_ICONEXCLAMATION);
        return; // the refused record goes with the unique_ptr
    }
    item.release(); // the archive owns it now
    m_nItemId = id;
    m_doc.SetUpdateHint(ViewUpdateHint::Added, id, icon, m_strName, kObjRoot, m_nTargetCategoryId);
    if (m_doc.m_pTreeView != nullptr) {
        m_doc.m_pTreeView->OnUpdate(nullptr, 0, nullptr);
    }
}
