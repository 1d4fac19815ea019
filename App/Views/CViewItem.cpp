#include "CViewItem.h"

#include "CCmdUI.h"
#include "CDialogUnits.h"
#include "CFileDlg.h"
#include "CItemFieldsEditDlg.h"
#include "CItemFieldsShowDlg.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CQuorvaneDoc.h"
#include "CSkinDispatch.h"
#include "CSoundPlayer.h"
#include "CStrConv.h"
#include "CViewItemFiles.h"
#include "CViewTree.h"
#include "CommandIds.h"
#include "CommandText.h"
#include "Field.h"
#include "Item.h"
#include "LangText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QToolBar>

namespace {

QColor FromColorRef(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

constexpr int kTitleHeight = 23;
constexpr int kFormTop = 25;

// Placement commands, in id order, and the placement each sets.
constexpr int kPlacementOfCommand[4] = {4, 1, 2, 3};
const char16_t* const kPlacementKeys[4] = {
    u"ID_MENU_VIEW_VIEWITEM_FIELDABOVE", u"ID_MENU_VIEW_VIEWITEM_FIELDLEFT",
    u"ID_MENU_VIEW_VIEWITEM_FIELDRIGHT", u"ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT"};

// The item the panes show, looked up by id.
Item* ShownItem() {
    return g_pDoc != nullptr ? g_pDoc->CurrentItem() : nullptr;
}

} // namespace

CViewItem::CViewItem(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CViewItem"));
    setFocusPolicy(Qt::StrongFocus);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(17);
    m_pLockNotice = new QLabel(QStringLiteral("STR_SHOWLOCK_ITEMLOCK"), this);
    m_pLockNotice->setObjectName(QStringLiteral("static1000"));
    m_pLockNotice->setFont(f);
    m_pLockNotice->setAlignment(Qt::AlignCenter);
    m_pLockNotice->setAutoFillBackground(true);
    const CDialogUnits du(f);
    m_pLockNotice->setFixedSize(du.ToPixelsX(120), du.ToPixelsY(8));
    m_pLockNotice->hide();
    if (g_pDoc != nullptr) {
        g_pDoc->m_pViewItem = this;
    }
    if (g_pMainFrame != nullptr) {
        g_pMainFrame->m_nFilesPaneHeight = 0;
    }
    RegisterCommands();
}

CViewItem::~CViewItem() {
    CSoundPlayer::Instance().Stop();
    // A view that has already been replaced by a new one leaves the new
    // one's state alone.
    if (g_pDoc != nullptr && (g_pDoc->m_pViewItem == this || g_pDoc->m_pViewItem == nullptr)) {
        g_pDoc->m_bItemShown = false;
        g_pDoc->m_bPasswordsShown = false;
    }
    DestroyForms();
    if (g_pDoc != nullptr && g_pDoc->m_pViewItem == this) {
        g_pDoc->m_pViewItem = nullptr;
    }
}

// ------------------------------------------------------------------ helpers

DLArray<Field*> CViewItem::FieldsOf(Item* item) {
    if (item == nullptr) {
        return {};
    }
    Form* form = item->getForm(nullptr);
    return form != nullptr ? form->getFields() : item->getFields();
}

bool CViewItem::IsItemLocked(int itemId) {
    if (g_pDoc == nullptr) {
        return false;
    }
    DataLib& lib = g_pDoc->m_dataLib;
    // Locked means the values are not in memory; an item only marked for
    // locking is plain and is shown and edited like any other.
    const Item* item = lib.findItem(itemId);
    return item != nullptr && item->getLockState() == Item::LOCK_LOCKED;
}

CViewItemFiles* CViewItem::FilesView() {
    if (g_pMainFrame == nullptr || g_pMainFrame->ItemSplitter() == nullptr) {
        return g_pDoc != nullptr ? g_pDoc->m_pViewItemFiles : nullptr;
    }
    return dynamic_cast<CViewItemFiles*>(g_pMainFrame->ItemSplitter()->GetPane(1, 0));
}

int CViewItem::MeasureLabelWidth() const {
    const CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return 0;
    }
    const QFontMetrics fm(CFieldFormBase::CellFont(doc->m_itemFonts[2], std::max(doc->m_nLabelFontSize, 1)));
    const DLArray<Field*> fields = FieldsOf(ShownItem());
    int widest = 0;
    for (int i = 0; i < fields.getCount(); ++i) {
        widest = std::max(widest, fm.horizontalAdvance(CStrConv::ToQ(fields[i]->getName())));
    }
    return widest;
}

void CViewItem::ApplyBackground() {
    update();
}

void CViewItem::OnLanguageChanged() {
    m_pLockNotice->setText(GetLangText(u"STR_SHOWLOCK_ITEMLOCK"));
    CentreNotice();
}

void CViewItem::CentreNotice() {
    m_pLockNotice->move(width() / 2 - m_pLockNotice->width() / 2, height() / 2 - m_pLockNotice->height() / 2);
}

// ---------------------------------------------------------------- updating

void CViewItem::OnInitialUpdate() {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    doc->m_bItemLocked = false;
    doc->m_bItemShown = true;
    m_bEditMode = false;
    m_bFirstUpdate = true;
    m_bSettingTitle = false;
    doc->SelectItem(doc->m_nCurrentId);
    doc->m_clrItemBg = doc->ShownColor(&COptions::m_clrBackGround);
    QPalette p = m_pLockNotice->palette();
    p.setColor(QPalette::Window, FromColorRef(doc->m_clrItemBg));
    m_pLockNotice->setPalette(p);
    m_pLockNotice->setText(GetLangText(u"STR_SHOWLOCK_ITEMLOCK"));
    m_pLockNotice->show();
    CentreNotice();

    // The gate comes first: nothing of a locked item is listed or played.
    const int id = doc->m_nCurrentItemId;
    if (doc->m_bSkipPasswordOnce) {
        doc->m_bSkipPasswordOnce = false;
    } else if (IsItemLocked(id)) {
        doc->AskPassword();
    }
    CViewItemFiles* files = FilesView();
    if (IsItemLocked(id)) {
        // Nothing was measured: the update that shows the item once it is
        // unlocked (by whatever asked for the password) measures the labels.
        m_bFirstUpdate = false;
        EnterLocked();
        if (files != nullptr) {
            files->OnInitialUpdate();
            files->setEnabled(false);
        }
        return;
    }
    if (g_pSkin != nullptr && doc->m_strSkinName != COptions::NoSkinName()) {
        g_pSkin->SkinView(this, 1);
    }
    doc->SelectItem(id);
    if (Item* item = doc->m_dataLib.findItem(id); item != nullptr && item->getFiles().getCount() > 0) {
        ShowFilesPane();
    }
    if (files != nullptr) {
        files->OnInitialUpdate();
    }
    m_pLockNotice->hide();
    doc->CreateItemFonts();
    m_nLabelWidth = MeasureLabelWidth() + 15;
    OnUpdate(nullptr, 0, nullptr);
    doc->PlayItemSound(id);
}

void CViewItem::EnterLocked() {
    CQuorvaneDoc* doc = g_pDoc;
    DestroyForms();
    doc->m_clrItemBg = 0xFFFFFF;
    m_bShowPasswords = false;
    doc->m_bPasswordsShown = false;
    m_pLockNotice->show();
    CentreNotice();
    doc->m_bItemLocked = true;
    if (CViewItemFiles* files = FilesView()) {
        files->setEnabled(false);
    }
    update();
}

void CViewItem::OnUpdate(CView*, long, void*) {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr) {
        return;
    }
    const int id = doc->m_nCurrentItemId;
    if (IsItemLocked(id)) {
        EnterLocked();
        return;
    }
    doc->SelectItem(id);
    Item* item = doc->m_dataLib.findItem(id);
    if (item == nullptr) {
        DestroyForms();
        return;
    }
    doc->m_bItemLocked = false;
    if (CViewItemFiles* files = FilesView()) {
        files->setEnabled(true);
    }
    m_pLockNotice->hide();
    if (doc->m_bLockStateChanged && item->getLockState() == Item::LOCK_PLAIN) {
        doc->m_bReloadItem = false;
        doc->m_bLockStateChanged = false;
    }
    if (doc->m_bReloadItem) {
        doc->m_bReloadItem = false;
        doc->m_bLockStateChanged = false;
        doc->PlayItemSound(id);
        doc->CreateItemFonts();
        m_nLabelWidth = MeasureLabelWidth() + 15;
    }
    if (!m_bFirstUpdate) {
        doc->CreateItemFonts();
        m_nLabelWidth = MeasureLabelWidth() + 15;
    } else {
        m_bFirstUpdate = false;
    }
    if (!m_bEditMode && !doc->m_bOpenItemInEdit) {
        ShowItem();
    } else {
        doc->m_bOpenItemInEdit = false;
        m_bEditMode = true;
        EditItem();
    }
}

// ------------------------------------------------------------------- forms

void CViewItem::DestroyForms() {
    m_bShowFormUp = false;
    m_bEditFormUp = false;
    // The title may be the sender of the change being handled: it goes later.
    for (QWidget* title : {static_cast<QWidget*>(m_pTitleStatic), static_cast<QWidget*>(m_pTitleEdit)}) {
        if (title != nullptr) {
            title->disconnect(this);
            title->hide();
            title->deleteLater();
        }
    }
    m_pTitleStatic = nullptr;
    m_pTitleEdit = nullptr;
    // The edit form stores its pending values now, while the item is known.
    delete m_pShowDlg;
    m_pShowDlg = nullptr;
    delete m_pEditDlg;
    m_pEditDlg = nullptr;
    m_bHasPasswordField = false;
}

void CViewItem::PlaceForm(QWidget* title, QWidget* form) {
    title->setGeometry(0, 0, width(), kTitleHeight);
    form->setGeometry(0, kFormTop, width(), std::max(height() - kFormTop, 0));
    title->show();
    form->show();
}

void CViewItem::ShowItem() {
    DestroyForms();
    const Item* item = ShownItem();
    if (item == nullptr || g_pDoc == nullptr) {
        return;
    }
    m_pTitleStatic = new CItemTitleLabel(CStrConv::ToQ(item->getName()), this);
    m_pTitleStatic->setObjectName(QStringLiteral("ItemTitle"));
    m_pTitleStatic->setAlignment(Qt::AlignCenter);
    m_pTitleStatic->setTextFormat(Qt::PlainText);
    m_pTitleStatic->setFont(g_pDoc->m_itemFonts[3]);
    // Drawn on the item's background, in the default text colour, also
    // under a dark skin.
    m_pTitleStatic->setStyleSheet(QStringLiteral("QLabel { color: #000000; background: transparent; }"));
    m_pShowDlg = new CItemFieldsShowDlg(this, this);
    m_bShowFormUp = true;
    PlaceForm(m_pTitleStatic, m_pShowDlg);
}

void CViewItem::EditItem() {
    DestroyForms();
    const Item* item = ShownItem();
    if (item == nullptr || g_pDoc == nullptr) {
        return;
    }
    m_pTitleEdit = new QLineEdit(this);
    m_pTitleEdit->setObjectName(QStringLiteral("title32841"));
    m_pTitleEdit->setAlignment(Qt::AlignCenter);
    m_pTitleEdit->setFont(g_pDoc->m_itemFonts[3]);
    m_bSettingTitle = true;
    m_pTitleEdit->setText(CStrConv::ToQ(item->getName()));
    m_pTitleEdit->setCursorPosition(0); // a name longer than the box shows its start
    m_bSettingTitle = false;
    connect(m_pTitleEdit, &QLineEdit::textChanged, this, [this](const QString& t) { OnTitleChanged(t); });
    m_pEditDlg = new CItemFieldsEditDlg(this, this);
    m_bEditFormUp = true;
    PlaceForm(m_pTitleEdit, m_pEditDlg);
    if (QWidget* first = m_pEditDlg->FirstFocusWidget()) {
        first->setFocus();
    }
}

void CViewItem::Rebuild() {
    if (m_bEditMode) {
        EditItem();
    } else {
        ShowItem();
    }
}

void CViewItem::ShowFilesPane() {
    if (g_pMainFrame == nullptr || g_pDoc == nullptr) {
        return;
    }
    CMySplitterWnd* splitter = g_pMainFrame->ItemSplitter();
    if (splitter == nullptr) {
        return;
    }
    int cy = 0;
    int min = 0;
    splitter->GetRowInfo(0, cy, min);
    splitter->SetRowInfo(0, std::max(cy - g_pDoc->m_nViewItemFileSize, 0), 0);
    splitter->RecalcLayout();
    splitter->GetRowInfo(1, cy, min);
    g_pMainFrame->m_nFilesPaneHeight = cy;
}

void CViewItem::OnTitleChanged(const QString& text) {
    CQuorvaneDoc* doc = g_pDoc;
    Item* item = ShownItem();
    if (m_bSettingTitle || doc == nullptr || item == nullptr) {
        return;
    }
    // A name the archive refuses (an empty one) leaves the stored name, and
    // the tree shows what is stored.
    const bool stored = item->setName(CStrConv::ToDL(text)) == 0;
    const QString shown = stored ? text : CStrConv::ToQ(item->getName());
    doc->SetUpdateHint(ViewUpdateHint::Changed, item->getId(), -1, shown, kObjItem, 0);
    if (doc->m_pTreeView != nullptr) {
        static_cast<CView*>(doc->m_pTreeView)->OnUpdate(this, 0, nullptr);
    }
}

// ---------------------------------------------------------------- commands

void CViewItem::RegisterCommands() {
    // Locked as the view shows it, or already in the archive: a lock reaches
    // the view through the tree after the commands may have been updated.
    auto locked = [] {
        if (g_pDoc == nullptr || g_pDoc->m_bItemLocked) {
            return true;
        }
        const Item* item = g_pDoc->CurrentItem();
        return item != nullptr && item->getLockState() == Item::LOCK_LOCKED;
    };
    AddCommand(ID_MENU_EDIT_EDITITEM, [this] { OnEditToggle(); });
    AddUpdate(ID_MENU_EDIT_EDITITEM, [this, locked](CCmdUI* ui) {
        ui->SetText(GetMenuText(QStringLiteral("ID_MENU_EDIT_EDITITEM")));
        ui->Enable(!locked());
        ui->SetCheck(!locked() && m_bEditMode ? 1 : 0);
    });
    AddCommandRange(ID_MENU_VIEW_VIEWITEM_FIELDABOVE, ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT, [this](int nID) {
        OnPlacement(kPlacementOfCommand[nID - ID_MENU_VIEW_VIEWITEM_FIELDABOVE]);
    });
    AddUpdateRange(
        ID_MENU_VIEW_VIEWITEM_FIELDABOVE, ID_MENU_VIEW_VIEWITEM_FIELDWITHOUT, [locked](CCmdUI* ui) {
            const int index = ui->m_nID - ID_MENU_VIEW_VIEWITEM_FIELDABOVE;
            ui->SetText(GetLangText(kPlacementKeys[index]));
            ui->Enable(!locked());
            ui->SetCheck(g_pDoc != nullptr && g_pDoc->m_nLabelPlacement == kPlacementOfCommand[index] ? 1
                                                                                                      : 0);
        });
    AddCommand(ID_MENU_VIEW_SHOWHIDEPASSWORD, [this] { OnShowHidePasswords(); });
    AddUpdate(ID_MENU_VIEW_SHOWHIDEPASSWORD, [this, locked](CCmdUI* ui) {
        QString key = QStringLiteral("ID_MENU_VIEW_SHOWHIDEPASSWORD");
        // The edit form shows every password in clear: nothing to show or hide.
        if (!m_bHasPasswordField || m_bEditMode || locked()) {
            ui->Enable(false);
            ui->SetCheck(0);
            if (g_pMainFrame != nullptr) {
                g_pMainFrame->SetPasswordButtonImage(12); // nothing shown in clear
            }
        } else {
            ui->Enable(true);
            ui->SetCheck(m_bShowPasswords ? 1 : 0);
            key = m_bShowPasswords ? QStringLiteral("ID_MENU_VIEW_SHOWPASSWORD")
                                   : QStringLiteral("ID_MENU_VIEW_HIDEPASSWORD");
            if (g_pMainFrame != nullptr) {
                g_pMainFrame->SetPasswordButtonImage(m_bShowPasswords ? 11 : 12);
            }
        }
        ui->SetText(CommandText::MenuTextOf(ID_MENU_VIEW_SHOWHIDEPASSWORD, key));
        if (g_pMainFrame != nullptr) {
            g_pMainFrame->SetToolBarLabel(10, GetLangText(key));
        }
    });
    AddCommand(ID_MENU_VIEW_ADDFILE, [this] { OnAddFile(); });
    AddUpdate(ID_MENU_VIEW_ADDFILE, [locked](CCmdUI* ui) {
        ui->SetText(GetMenuText(QStringLiteral("ID_MENU_VIEW_ADDFILE")));
        ui->Enable(!locked());
    });
    AddCommand(ID_MENU_VIEW_VIEWITEM, [this] { OnPlacementDropDown(); });
    AddUpdate(ID_MENU_VIEW_VIEWITEM, [locked](CCmdUI* ui) {
        ui->Enable(!locked());
        ui->SetCheck(0);
    });
}

void CViewItem::OnEditToggle() {
    if (g_pDoc == nullptr || g_pDoc->m_bItemLocked) {
        return;
    }
    m_bEditMode = !m_bEditMode;
    Rebuild();
}

void CViewItem::OnPlacement(int placement) {
    CQuorvaneDoc* doc = g_pDoc;
    Item* item = ShownItem();
    if (doc == nullptr || item == nullptr || doc->m_bItemLocked) {
        return;
    }
    item->setFieldDisplay(placement);
    doc->m_nLabelPlacement = placement;
    Rebuild();
}

void CViewItem::OnShowHidePasswords() {
    if (g_pDoc == nullptr || g_pDoc->m_bItemLocked || m_bEditMode) {
        return;
    }
    m_bShowPasswords = !m_bShowPasswords;
    g_pDoc->m_bPasswordsShown = m_bShowPasswords;
    setUpdatesEnabled(false);
    Rebuild();
    setUpdatesEnabled(true);
    update();
}

void CViewItem::OnAddFile() {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc == nullptr || doc->m_bItemLocked) {
        return;
    }
    CFileDlg dlg;
    if (!dlg.OpenFile(QString(), u"All files (*.*)\0*.*\0", g_pMainFrame)) {
        return;
    }
    const QString path = dlg.GetPathName();
    Item* item = ShownItem();
    if (item == nullptr || IsItemLocked(item->getId())) {
        return;
    }
    if (item->addFile(CStrConv::ToDL(path)) != 0) {
        CMessageBox::Show(g_pMainFrame,
                          GetLangFormat(QStringLiteral("STR_ERROR_ADDFILE_DEFINTION"),
                                        CStrConv::ToDL(GetLangText(u"STR_ERROR_ADDFILE1")),
                                        CStrConv::ToDL(path),
                                        CStrConv::ToDL(GetLangText(u"STR_ERROR_ADDFILE2"))),
                          CMessageBox::AppTitle(), MB_ICONEXCLAMATION);
        return;
    }
    if (g_pMainFrame != nullptr && g_pMainFrame->m_nFilesPaneHeight == 0) {
        ShowFilesPane();
    }
    if (CViewItemFiles* files = FilesView()) {
        files->Refresh();
    }
}

void CViewItem::OnPlacementDropDown() {
    if (g_pMainFrame == nullptr) {
        return;
    }
    QMenu* menu = g_pMainFrame->CreateContextMenu(CMainFrame::kDropDownMenus, 1);
    if (menu == nullptr) {
        return;
    }
    QPoint at = mapToGlobal(QPoint(0, 0));
    if (QToolBar* bar = g_pMainFrame->ToolBar()) {
        for (QAction* a : bar->actions()) {
            if (CFrameWnd::CommandIdOf(a) == ID_MENU_VIEW_VIEWITEM) {
                if (QWidget* button = bar->widgetForAction(a)) {
                    at = button->mapToGlobal(QPoint(0, button->height() + 1));
                }
            }
        }
    }
    g_pMainFrame->TrackPopupMenu(menu, at);
}

// ----------------------------------------------------------------- title

QString CItemTitleLabel::ShownText() const {
    const int width = contentsRect().width();
    const QFontMetrics metrics(font());
    if (metrics.horizontalAdvance(text()) <= width) {
        return text();
    }
    return metrics.elidedText(text(), Qt::ElideRight, width);
}

void CItemTitleLabel::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                          foregroundRole());
}

// ----------------------------------------------------------------- window

void CViewItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const COLORREF bg = g_pDoc != nullptr ? g_pDoc->m_clrItemBg : 0xFFFFFF;
    p.fillRect(rect(), FromColorRef(bg));
    if (!m_pLockNotice->isVisible() && (m_pTitleStatic != nullptr || m_pTitleEdit != nullptr)) {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(0, kTitleHeight, width(), kTitleHeight);
    }
}

void CViewItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QWidget* title = m_pTitleEdit != nullptr ? static_cast<QWidget*>(m_pTitleEdit) : m_pTitleStatic;
    QWidget* form = m_pEditDlg != nullptr ? static_cast<QWidget*>(m_pEditDlg) : m_pShowDlg;
    if (title != nullptr) {
        title->setGeometry(0, 0, width(), kTitleHeight);
    }
    if (form != nullptr) {
        form->setGeometry(0, kFormTop, width(), std::max(height() - kFormTop, 0));
    }
    CentreNotice();
}

void CViewItem::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (g_pDoc != nullptr) {
        g_pDoc->m_nFocusPane = kPaneItem;
    }
}
