#include "CCategoryDlg.h"

#include "CChooseIconDlg.h"
#include "CDialogLayout.h"
#include "CFormCombo.h"
#include "CMessageBox.h"
#include "CQuorvaneDoc.h"
#include "CTipStatic.h"
#include "CUnreadableFilesMsg.h"
#include "CView.h"
#include "CViewList.h"
#include "CViewTree.h"
#include "CWrapCheckBox.h"
#include "LangText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
QString Q(const DLString& s) {
    return CStrConv::ToQ(s);
}
} // namespace

CCategoryDlg::CCategoryDlg(CQuorvaneDoc& doc, int mode, QWidget* parent)
    : CDialog(parent), m_nMode(mode), m_doc(doc) {
    setObjectName(QStringLiteral("CCategoryDlg"));
    const CDialogUnits du = DialogUnits();
    setWindowTitle(QStringLiteral("Create new Category :"));

    m_pLblName = new QLabel(QStringLiteral("Category &name :"), this);
    m_pLblName->setObjectName(QStringLiteral("static1111"));
    m_pName = new QLineEdit(this);
    m_pName->setObjectName(QStringLiteral("edit1003"));
    m_pName->setMinimumWidth(du.ToPixelsX(116));
    m_pLblName->setBuddy(m_pName);
    m_pLblForm = new QLabel(QStringLiteral("&Default form :"), this);
    m_pLblForm->setObjectName(QStringLiteral("static1112"));
    m_pForm = new QComboBox(this);
    m_pForm->setObjectName(QStringLiteral("combo1001"));
    m_pForm->setMinimumWidth(du.ToPixelsX(116));
    m_pLblForm->setBuddy(m_pForm);
    m_pLblIcon = new QLabel(QStringLiteral("&Icon :"), this);
    m_pLblIcon->setObjectName(QStringLiteral("static1109"));
    m_pIcon = new CTipStatic(this);
    m_pIcon->setObjectName(QStringLiteral("icon1008"));
    m_pIcon->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pIcon->setFixedSize(du.ToPixelsX(20), du.ToPixelsY(20));
    m_pIcon->setAlignment(Qt::AlignCenter);
    m_pIcon->setFocusPolicy(Qt::TabFocus);
    m_pProtect = new CWrapCheckBox(this);
    m_pProtect->setObjectName(QStringLiteral("chk1006"));
    m_pApply = new CWrapCheckBox(this);
    m_pApply->setObjectName(QStringLiteral("chk1007"));
    m_pOK = new QPushButton(QStringLiteral("&OK"), this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("&Cancel"), this);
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
    grid->addWidget(m_pLblIcon, 2, 0);
    grid->addWidget(m_pIcon, 2, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pOK);
    buttons->addWidget(m_pCancel);
    auto* main = new QVBoxLayout;
    main->addLayout(grid);
    main->addWidget(m_pProtect);
    main->addWidget(m_pApply);
    main->addStretch(1);
    main->addLayout(buttons);
    CDialogLayout::Install(this, main, du, 178, 119);

    connect(m_pName, &QLineEdit::textChanged, this, [this] { UpdateOK(); });
    connect(m_pForm, &QComboBox::activated, this, [this] { UpdateOK(); });
    connect(m_pIcon, &CTipStatic::clicked, this, [this] { OnChooseIcon(); });
    connect(m_pProtect->Box(), &QCheckBox::clicked, this, [this] { OnProtect(); });
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CCategoryDlg::Encrypted(int categoryId) const {
    const Category* c = m_doc.m_dataLib.findCategory(categoryId);
    return c != nullptr && c->getEncrypted() == Category::ENCRYPTED_YES;
}

bool CCategoryDlg::OnInitDialog() {
    m_pIcon->SetHandCursor();
    m_pIcon->SetTooltipText(GetLangText(u"STR_TOOLTIP_CHOOSEICON"));
    m_pApply->setEnabled(false);
    int defaultForm = 0;
    if (m_nMode == kModeNew) {
        setWindowTitle(GetLangText(u"STR_CAPTION_CATNEW"));
        m_nParentId = m_doc.GetTargetCategoryId();
        const Category* parent = m_doc.m_dataLib.findCategory(m_nParentId);
        m_nIcon = parent != nullptr ? parent->getIcon() : 0;
        defaultForm = parent != nullptr ? parent->getDefaultForm() : 0;
        if (Encrypted(m_nParentId)) {
            m_pProtect->Box()->setChecked(true);
            m_pProtect->setEnabled(false);
        }
    } else {
        setWindowTitle(GetLangText(u"STR_CAPTION_CATPROP"));
        m_nCategoryId = m_doc.m_nCurrentId;
        const Category* c = m_doc.m_dataLib.findCategory(m_nCategoryId);
        m_strName = c != nullptr ? Q(c->getName()) : m_doc.m_strCurrentName;
        m_nIcon = c != nullptr ? c->getIcon() : 0;
        defaultForm = c != nullptr ? c->getDefaultForm() : 0;
        // The category's own parent decides, wherever the dialog was opened from.
        m_nParentId = c != nullptr ? c->getParent() : 0;
        m_pProtect->Box()->setChecked(Encrypted(m_nCategoryId));
        if (Encrypted(m_nParentId)) {
            m_pProtect->setEnabled(false);
        } else if (Encrypted(m_nCategoryId)) {
            m_pApply->setEnabled(true);
            m_pApply->Box()->setChecked(true);
        }
    }
    m_pCancel->setText(GetLangText(u"ID_BTN_CANCEL"));
    m_pOK->setText(GetLangText(u"ID_BTN_OK"));
    m_pLblIcon->setText(GetLangText(u"STR_ICON"));
    m_pLblForm->setText(GetLangText(u"STR_DEFAULTFORM"));
    m_pLblName->setText(GetLangText(u"STR_CATNAME"));
    m_pApply->setText(GetLangText(u"ID_APPLYCHANGE"));
    m_pProtect->setText(GetLangText(u"ID_PROTECT"));
    ShowIcon();
    CFormCombo::Fill(m_pForm, m_doc.m_dataLib);
    if (CFormCombo::Select(m_pForm, defaultForm) < 0 && m_pForm->count() > 0) {
        m_pForm->setCurrentIndex(0);
    }
    m_pName->setText(m_strName);
    m_bStartProtect = m_pProtect->Box()->isChecked();
    m_bStartApply = m_pApply->Box()->isChecked();
    m_nStartIcon = m_nIcon;
    m_nStartForm = CFormCombo::SelectedFormId(m_pForm);
    UpdateOK();
    m_pName->setFocus();
    return true;
}

void CCategoryDlg::ShowIcon() {
    m_pIcon->setPixmap(m_doc.GetIcon(m_nIcon).pixmap(16, 16));
}

void CCategoryDlg::UpdateOK() {
    m_pOK->setEnabled(!m_pName->text().isEmpty() && m_pForm->currentIndex() >= 0);
}

void CCategoryDlg::OnChooseIcon() {
    CChooseIconDlg dlg(m_doc.m_imageListSmall, m_nIcon, this);
    if (dlg.DoModal() == IDOK) {
        m_nIcon = dlg.m_nIcon;
        ShowIcon();
    }
}

void CCategoryDlg::OnProtect() {
    DataLib& lib = m_doc.m_dataLib;
    int answer = IDOK;
    if (lib.isAnythingEncrypted()) {
        if (lib.hasLockedItems()) {
            answer = m_doc.AskPassword();
        }
    } else {
        answer = m_doc.AskNewPassword();
    }
    if (answer != IDOK) {
        m_pProtect->Box()->setChecked(false);
    }
}

void CCategoryDlg::OnOK() {
    m_strName = m_pName->text();
    const int formId = CFormCombo::SelectedFormId(m_pForm);
    if (m_strName.isEmpty() || formId == 0) {
        return; // OK is disabled then
    }
    CDialog::OnOK();
    const bool protect = m_pProtect->Box()->isChecked();
    const bool apply = m_pApply->Box()->isChecked();
    const int state = protect ? 1 : 0;
    const bool recursive = protect || apply;
    DataLib& lib = m_doc.m_dataLib;
    if (m_nMode == kModeNew) {
        auto category = std::make_unique<Category>(&lib);
        category->setId(lib.newId(kObjCategory));
        category->setParent(m_nParentId);
        category->setName(CStrConv::ToDL(m_strName));
        category->setIcon(m_nIcon);
        category->setDefaultForm(formId);
        category->setEncrypted(state, recursive);
        const int id = category->getId();
        const int code = lib.addObject(category.get());
        if (code != 0) {
            CMessageBox::AfxMessageBox(
                QStringLiteral("Cannot add \"%1\" to the archive (error %2).").arg(m_strName).arg(code),
                MB_OK | MB_ICONEXCLAMATION);
            return; // the refused record goes with the unique_ptr
        }
        category.release(); // the archive owns it now
        m_nCategoryId = id;
        m_doc.SetUpdateHint(ViewUpdateHint::Added, id, m_nIcon, m_strName, kObjCategory, m_nParentId);
    } else {
        Category* c = lib.findCategory(m_nCategoryId);
        if (c == nullptr) {
            return;
        }
        if (Q(c->getName()) != m_strName) {
            c->setName(CStrConv::ToDL(m_strName));
        }
        if (m_nIcon != m_nStartIcon) {
            c->setIcon(m_nIcon);
        }
        if (formId != m_nStartForm) {
            c->setDefaultForm(formId);
        }
        if (protect != m_bStartProtect || apply != m_bStartApply) {
            // Refused while an attached file that the items' new protection
            // would have every save write anew is damaged in the archive file.
            if (recursive && lib.checkProtectionChange(m_nCategoryId, protect) != 0) {
                CUnreadableFilesMsg::ShowIfAny(lib, parentWidget());
            } else {
                c->setEncrypted(state, recursive);
            }
        }
        m_doc.m_strCurrentName = m_strName;
        (m_doc.m_nFocusPane == kPaneList ? m_doc.m_strListText : m_doc.m_strTreeNodeText) = m_strName;
        m_doc.SetUpdateHint(ViewUpdateHint::Changed, m_nCategoryId, m_nIcon, m_strName, kObjCategory, 0);
    }
    m_doc.RefreshEncryptedIds();
    if (m_doc.m_pTreeView != nullptr) {
        m_doc.m_pTreeView->viewport()->update();
        m_doc.m_pTreeView->OnUpdate(nullptr, 0, nullptr);
    }
    // The shown list has the category as a row (name, icon, form, the
    // encrypted mark) or its contents, whose marks a change of protection
    // changed too. A new category is selected in the tree, which fills the
    // list anew.
    if (m_nMode == kModeProperties && m_doc.m_pListView != nullptr) {
        m_doc.m_pListView->Refresh();
    }
}
