/*
 * Builds a tabbed modal dialog from pages the caller owns and routes the page callbacks. Each
 * added page gets a back pointer, so SetModified reaches PageModified, which enables Apply. Tab
 * changes go through the currentChanged handler: it asks the front page's OnKillActive first, then
 * Activate initialises the new page once and calls its OnSetActive. OK and Apply run OnOK of the
 * initialised pages, and Cancel runs their OnCancel. DetachPages cuts every link before either
 * side is destroyed.
 */
#include "CPropertySheet.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CPropertyPage::CPropertyPage(QWidget* parent) : QWidget(parent) {}

namespace {
// Works recursively: it invalidates the item, every item of a nested layout, and the layout of any
// widget item, so cached sizes are dropped at every depth.
void InvalidateItem(QLayoutItem* item) {
    item->invalidate();
    if (QLayout* l = item->layout()) {
        for (int i = 0; i < l->count(); ++i) {
            InvalidateItem(l->itemAt(i));
        }
    }
    if (QWidget* w = item->widget(); w != nullptr && w->layout() != nullptr) {
        InvalidateItem(w->layout());
    }
}
} // namespace

void CPropertyPage::InvalidateLayouts() {
    if (layout() != nullptr) {
        InvalidateItem(layout());
    }
    // Tells the enclosing layouts that the page's size hint may have changed.
    updateGeometry();
}

void CPropertyPage::SetModified(bool bChanged) {
    m_bModified = bChanged;
    if (m_pSheet != nullptr) {
        m_pSheet->PageModified();
    }
}

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent, int firstPage)
    : CDialog(parent), m_nFirstPage(firstPage) {
    setObjectName(QStringLiteral("CPropertySheet"));
    setWindowTitle(caption);
    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName(QStringLiteral("tabs"));
    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("cancel"));
    m_pCancel->setAutoDefault(false);
    m_pApply = new QPushButton(QStringLiteral("&Apply"), this);
    m_pApply->setObjectName(QStringLiteral("apply"));
    m_pApply->setAutoDefault(false);
    m_pApply->setEnabled(false);
    const CDialogUnits du = DialogUnits();
    for (QPushButton* b : {m_pOK, m_pCancel, m_pApply}) {
        b->setMinimumSize(du.ToPixelsX(50), du.ToPixelsY(14));
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pOK);
    buttons->addWidget(m_pCancel);
    buttons->addWidget(m_pApply);
    auto* main = new QVBoxLayout(this);
    main->addWidget(m_pTabs, 1);
    main->addLayout(buttons);

    connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int index) {
        // m_bSwitching filters out the handler's own setCurrentIndex calls. While m_nActive is -1
        // (before OnInitDialog or after DetachPages), a change is ignored and no page is
        // activated.
        if (m_bSwitching || index == m_nActive || m_nActive < 0) {
            return;
        }
        // The tab widget has already switched. The page in front comes back before anything is painted,
        // so that a refusal's message shows over the page that refuses; the switch is made again only
        // once the page agreed.
        const int back = m_nActive;
        m_bSwitching = true;
        m_pTabs->setCurrentIndex(back);
        m_bSwitching = false;
        if (!m_pages[static_cast<size_t>(back)]->OnKillActive()) {
            return;
        }
        m_bSwitching = true;
        m_pTabs->setCurrentIndex(index);
        m_bSwitching = false;
        Activate(index);
    });
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_pApply, &QPushButton::clicked, this, [this] { Apply(); });
}

CPropertySheet::~CPropertySheet() {
    DetachPages();
}

void CPropertySheet::DetachPages() {
    // The pages belong to the caller: take them out before either side goes.
    m_pTabs->disconnect(this);
    for (CPropertyPage* page : m_pages) {
        page->hide();
        page->setParent(nullptr);
        page->m_pSheet = nullptr;
    }
    m_pages.clear();
    m_nActive = -1;
}

void CPropertySheet::AddPage(CPropertyPage* page, const QString& title) {
    page->m_pSheet = this;
    m_pages.push_back(page);
    m_pTabs->addTab(page, title);
}

void CPropertySheet::SetPageTitle(int index, const QString& title) {
    m_pTabs->setTabText(index, title);
}

QString CPropertySheet::GetPageTitle(int index) const {
    return m_pTabs->tabText(index);
}

void CPropertySheet::Activate(int index) {
    m_nActive = index;
    CPropertyPage* page = m_pages[static_cast<size_t>(index)];
    if (!page->m_bInitialized) {
        page->m_bInitialized = true;
        page->OnInitDialog();
    }
    page->OnSetActive();
}

// The handler runs synchronously inside setCurrentIndex and restores the old tab on refusal. For
// example, with page 0 in front refusing, SetActivePage(2) leaves m_nActive at 0 and returns
// false.
bool CPropertySheet::SetActivePage(int index) {
    m_pTabs->setCurrentIndex(index);
    return m_nActive == index;
}

bool CPropertySheet::OnInitDialog() {
    if (!m_pages.empty()) {
        // An out-of-range firstPage falls back to 0, so firstPage 5 with three pages opens page 0.
        // The switch runs under m_bSwitching so that no unactivated page is asked OnKillActive.
        const int first = m_nFirstPage >= 0 && m_nFirstPage < GetPageCount() ? m_nFirstPage : 0;
        m_bSwitching = true;
        m_pTabs->setCurrentIndex(first);
        m_bSwitching = false;
        Activate(first);
    }
    return true;
}

void CPropertySheet::PageModified() {
    bool any = false;
    for (const CPropertyPage* page : m_pages) {
        // The flag is recomputed from every page, so Apply stays enabled while at least one page
        // is marked modified.
        any = any || page->m_bModified;
    }
    m_pApply->setEnabled(any);
}

bool CPropertySheet::Apply() {
    if (m_nActive >= 0 && !m_pages[static_cast<size_t>(m_nActive)]->OnKillActive()) {
        return false;
    }
    for (CPropertyPage* page : m_pages) {
        // Pages never shown were never initialised, so their OnOK is skipped.
        if (page->m_bInitialized) {
            page->OnOK();
        }
    }
    PageModified();
    return true;
}

void CPropertySheet::OnOK() {
    if (Apply()) {
        // The sheet closes only when Apply succeeded; a refusing page keeps it open.
        CDialog::OnOK();
    }
}

void CPropertySheet::OnCancel() {
    for (CPropertyPage* page : m_pages) {
        if (page->m_bInitialized) {
            page->OnCancel();
        }
    }
    CDialog::OnCancel();
}
