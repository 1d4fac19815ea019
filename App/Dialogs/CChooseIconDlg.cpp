/*
 * Builds the icon chooser. It is a wrapping list of kIconCount rows named Icon0, Icon1 and so on,
 * and each row shows the image at the same index when the image vector has one. OnInitDialog fills
 * the list and selects the incoming m_nIcon. OK, or a double click on a row, copies the selected
 * row back into m_nIcon and then closes through CDialog::OnOK. The dialog keeps only a reference
 * to the caller's image vector, so that vector has to outlive it.
 */
#include "CChooseIconDlg.h"

#include "CDialogLayout.h"
#include "LangText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CChooseIconDlg::CChooseIconDlg(const std::vector<QIcon>& images, int icon, QWidget* parent)
    : CDialog(parent), m_nIcon(icon), m_images(images) {
    setObjectName(QStringLiteral("CChooseIconDlg"));
    const CDialogUnits du = DialogUnits();
    m_pLabel = new QLabel(QStringLiteral("C&hoose icon :"), this);
    m_pLabel->setObjectName(QStringLiteral("static1117"));
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("list1009"));
    // The list mode: small icons in columns that fill downwards.
    m_pList->setViewMode(QListView::ListMode);
    m_pList->setFlow(QListView::TopToBottom);
    m_pList->setWrapping(true);
    // Adjust lays the items out again when the list is resized, so the number of columns follows
    // the dialog's width.
    m_pList->setResizeMode(QListView::Adjust);
    m_pList->setWordWrap(false);
    m_pList->setIconSize(QSize(16, 16));
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pLabel->setBuddy(m_pList);
    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pCancel->setAutoDefault(false);
    for (QPushButton* b : {m_pOK, m_pCancel}) {
        b->setMinimumSize(du.ToPixelsX(50), du.ToPixelsY(14));
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pOK);
    buttons->addWidget(m_pCancel);
    auto* main = new QVBoxLayout;
    main->addWidget(m_pLabel);
    main->addWidget(m_pList, 1);
    main->addLayout(buttons);
    CDialogLayout::Install(this, main, du, 186, 164);

    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CChooseIconDlg::OnInitDialog() {
    m_pOK->setText(GetLangText(u"ID_BTN_OK"));
    m_pCancel->setText(GetLangText(u"ID_BTN_CANCEL"));
    m_pLabel->setText(GetLangText(u"STR_CHOOSEICON"));
    setWindowTitle(GetLangText(u"STR_CAPTION_CHOOSEICON"));
    // Rows run up to kIconCount even when fewer images were passed, and the extra rows carry text
    // with no icon. With 90 images, rows 90 to 92 show only their names.
    for (int i = 0; i < kIconCount; ++i) {
        auto* entry = new QListWidgetItem(QStringLiteral("Icon%1").arg(i), m_pList);
        if (i < static_cast<int>(m_images.size())) {
            entry->setIcon(m_images[static_cast<size_t>(i)]);
        }
    }
    // An m_nIcon outside the range, such as -1, leaves no row selected, so OK does nothing until
    // the user picks one.
    if (m_nIcon >= 0 && m_nIcon < kIconCount) {
        m_pList->setCurrentRow(m_nIcon);
        m_pList->scrollToItem(m_pList->item(m_nIcon));
    }
    m_pList->setFocus();
    return true;
}

void CChooseIconDlg::OnOK() {
    const QList<QListWidgetItem*> selected = m_pList->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // The row number is the icon index, because row i was created for image i.
    m_nIcon = m_pList->row(selected.first());
    CDialog::OnOK();
}
