#include "CQuorvaneDoc.h"

#include "CAppFolders.h"
#include "CCmdUI.h"
#include "CColorRef.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CModeListCtrl.h"
#include "CPasswordDlg.h"
#include "CResources.h"
#include "CRowColorDelegate.h"
#include "CSetPasswordDlg.h"
#include "CSettingsStore.h"
#include "CSkinDispatch.h"
#include "CSoundPlayer.h"
#include "CStrConv.h"
#include "CTimerScale.h"
#include "CViewCategoryLock.h"
#include "CViewItem.h"
#include "CViewList.h"
#include "CViewSearchResult.h"
#include "CViewTree.h"
#include "CommandIds.h"
#include "CommandText.h"
#include "LangText.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

CQuorvaneDoc* g_pDoc = nullptr;

namespace {
constexpr int kCodeCannotOpen = 33;

QString Q(const char16_t* s) {
    return QString::fromUtf16(s);
}

// Sorts ids in a time that follows their number: three passes of 11, 11 and
// 10 bits on the values with the sign bit flipped (an archive of 100,000
// items has as many ids to sort before its tree is first drawn).
void SortIds(std::vector<int>& ids) {
    if (ids.size() < 4096) {
        std::sort(ids.begin(), ids.end());
        return;
    }
    std::vector<int> other(ids.size());
    for (const int shift : {0, 11, 22}) {
        std::array<size_t, 2049> starts{};
        auto digit = [shift](int id) { return ((static_cast<uint32_t>(id) ^ 0x80000000u) >> shift) & 2047u; };
        for (const int id : ids) {
            ++starts[digit(id) + 1];
        }
        for (size_t b = 1; b < starts.size(); ++b) {
            starts[b] += starts[b - 1];
        }
        for (const int id : ids) {
            other[starts[digit(id)]++] = id;
        }
        ids.swap(other);
    }
}
} // namespace

CQuorvaneDoc::CQuorvaneDoc() {
    RegisterArchiveCommands();
    RegisterEditCommands();
    RegisterViewCommands();
}

CQuorvaneDoc::~CQuorvaneDoc() {
    m_dataLib.clear();
    if (g_pDoc == this) {
        g_pDoc = nullptr;
    }
}

bool CQuorvaneDoc::IsModified() {
    return CDocument::IsModified();
}

void CQuorvaneDoc::SetModifiedFlag(bool bModified) {
    CDocument::SetModifiedFlag(bModified);
}

// -------------------------------------------------------------- options

void CQuorvaneDoc::LoadSettings() {
    CSettingsStore store;
    COptions::LoadSettings(store, CAppFolders::AppDir());
}

void CQuorvaneDoc::SaveSettings() {
    CSettingsStore store;
    int treeWidth = m_nViewTreeSize;
    // Every value is written each time: a store that lacks one of them reads
    // as a first start. The rectangle holds the frame's position and the
    // size of its inside, the two things move() and resize() take back.
    std::optional<Rect> rect = m_rcWindow;
    if (g_pMainFrame != nullptr) {
        treeWidth = g_pMainFrame->TreeWidth();
        // While maximised (minimised from maximised too) the rectangle stays
        // the last normal one: the frame comes back maximised over it.
        if (g_pMainFrame->isVisible()) {
            m_bWindowMaximized = g_pMainFrame->isMaximized();
        }
        if (!g_pMainFrame->isMinimized() && !g_pMainFrame->isMaximized() && g_pMainFrame->isVisible()) {
            const QPoint at = g_pMainFrame->frameGeometry().topLeft();
            const QSize size = g_pMainFrame->size();
            rect = Rect{at.x(), at.y(), at.x() + size.width(), at.y() + size.height()};
            m_rcWindow = *rect;
        }
    }
    COptions::SaveSettings(store, treeWidth, rect);
    store.Sync();
}

void CQuorvaneDoc::PlaceFrameAtFirstStart() {
    CMainFrame* frame = g_pMainFrame;
    QScreen* screen = frame->screen() != nullptr ? frame->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // The toolbar's state-dependent labels as the first idle pass sets them.
    frame->UpdateToolBars();
    frame->OnEnterIdle();
    const QRect avail = screen->availableGeometry();
    const QSize decoration = frame->frameGeometry().size() - frame->size();
    frame->resize(frame->FirstStartSize(avail, decoration.expandedTo(QSize(0, 0))));
    QRect r = frame->frameGeometry();
    r.moveCenter(avail.center());
    frame->move(r.topLeft());
}

// ------------------------------------------------------------- start-up

bool CQuorvaneDoc::OnNewDocument() {
    CMainFrame* frame = g_pMainFrame;
    // 1. options
    LoadSettings();
    // 2. skin, 3. caption
    ApplySkin();
    // 4. placement, before the frame is shown. Open and New archive run this
    // again with the frame on the screen: it stays as the user has it (the
    // stored values are its own geometry; placing it again would only
    // un-maximise it or let the window manager's frame creep in).
    // No stored rectangle: sized and centred at the end, once the language
    // and the archive have given the toolbar its labels.
    const bool placeAtFirstStart =
        frame != nullptr && !frame->isVisible() && m_rcWindow.right == 0 && m_rcWindow.bottom == 0;
    if (frame != nullptr && !frame->isVisible()) {
        if (!placeAtFirstStart) {
            // Kept on the screen: a stored rectangle from a larger or another
            // screen is shrunk and moved into the available area.
            QRect r(m_rcWindow.left, m_rcWindow.top, std::max(1, m_rcWindow.right - m_rcWindow.left),
                    std::max(1, m_rcWindow.bottom - m_rcWindow.top));
            if (QScreen* screen = QGuiApplication::screenAt(r.center()) != nullptr
                                      ? QGuiApplication::screenAt(r.center())
                                      : QGuiApplication::primaryScreen()) {
                const QRect avail = screen->availableGeometry();
                const int frameW = std::max(0, frame->frameGeometry().width() - frame->width());
                const int frameH = std::max(0, frame->frameGeometry().height() - frame->height());
                r.setWidth(std::min(r.width(), avail.width() - frameW));
                r.setHeight(std::min(r.height(), avail.height() - frameH));
                r.moveLeft(std::clamp(r.left(), avail.left(), avail.right() + 1 - r.width() - frameW));
                r.moveTop(std::clamp(r.top(), avail.top(), avail.bottom() + 1 - r.height() - frameH));
            }
            frame->move(r.topLeft());
            frame->resize(r.size());
        }
        // Shown maximised by show(); the rectangle above is what the frame
        // comes back to when the user restores it.
        if (m_bWindowMaximized) {
            frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
        }
    }
    if (frame != nullptr) {
        // 5. the tree column
        frame->OuterSplitter().SetColumnInfo(0, m_nViewTreeSize, 0);
        frame->OuterSplitter().RecalcLayout();
    }
    // 6. reset
    m_nClipboardOp = 0;
    m_nClipboardId = 0;
    m_nDragId = 0;
    m_bDragFromTree = false;
    m_bOpenItemInEdit = false;
    SetUpdateHint(ViewUpdateHint::Refresh, 0, -1, QString(), -1, 0);
    m_bSkipPasswordOnce = false;
    m_bTempTreeSelection = false;
    m_bListShown = false;
    m_bItemShown = false;
    m_bReloadItem = false;
    m_bLockStateChanged = false;
    ClearSelectionState();
    g_pDoc = this;
    // 7. language
    if (!m_bReopen) {
        LoadLanguage();
    }
    // 8. New archive has made its archive already.
    if (m_dataLib.isNew() && !m_bReopen) {
        if (placeAtFirstStart) {
            PlaceFrameAtFirstStart();
        }
        return true;
    }
    // 9. the archive
    auto newBuiltIn = [this] {
        m_dataLib.newArchive(true, DLString(u"English (Default)"), kBuiltInFormsId, DLString(u"XMLFORMS"));
        m_bOpenFailed = false;
        m_archiveStamp = CFileStamp();
    };
    if (!m_strOpenFile.isEmpty()) {
        m_archiveStamp = CFileStamp();
        const int code = m_dataLib.open(CStrConv::ToDL(m_strOpenFile));
        if (code == 0) {
            m_bOpenFailed = false;
            StampArchiveFile();
        } else if (code == kCodeCannotOpen) {
            CMessageBox::AfxMessageBox(
                QStringLiteral("Error opening file %1 . New archive will be created").arg(m_strOpenFile),
                MB_OK);
            newBuiltIn();
        } else {
            CMessageBox::AfxMessageBox(
                QStringLiteral("Error opening Wallet !\n\nFile %1\nError #: %2").arg(m_strOpenFile).arg(code),
                MB_OK);
            m_bOpenFailed = true;
        }
    } else {
        newBuiltIn();
    }
    // 10.
    RefreshEncryptedIds();
    // 11.
    if (m_bReopen) {
        return true;
    }
    // 12.
    if (!CDocument::OnNewDocument()) {
        return false;
    }
    // 13.
    m_hCursorNoDrop = QCursor(Qt::ForbiddenCursor);
    m_hCursorArrow = QCursor(Qt::ArrowCursor);
    m_nSearchCount = 0;
    m_pViewItem = nullptr;
    m_pSearchView = nullptr;
    m_pViewItemFiles = nullptr;
    m_hBackgroundBrush = QBrush(CColorRef::ToQColor(ShownColor(&COptions::m_clrBackGround)));
    m_bItemFieldsEdited = false;
    m_bFrameSizing = false;
    // 14.
    m_strAppDir = CAppFolders::AppDir();
    // 15.
    m_imageList.clear();
    m_imageList.reserve(CResources::kIconCount);
    for (int i = 0; i < CResources::kIconCount; ++i) {
        m_imageList.push_back(CResources::Icon(i));
    }
    // 16.
    LoadLanguage();
    // 17.
    if (m_bAutoSave) {
        ArmAutoSaveTimer();
    }
    if (m_bAutoLock) {
        ArmAutoLockTimer();
    }
    if (placeAtFirstStart) {
        PlaceFrameAtFirstStart();
    }
    // 18. The options sheet of a first run: the frame runs the options
    // command once the window is up.
    if (m_bFirstRun) {
        ++m_nOptionsSheetRequests;
        if (frame != nullptr) {
            QPointer<CMainFrame> guard(frame);
            QMetaObject::invokeMethod(
                frame,
                [guard] {
                    if (guard != nullptr) {
                        guard->RunCommand(ID_MENU_TOOLS_OPTIONS);
                    }
                    // The language and skin chosen there give the toolbar
                    // other widths: the new frame shows it whole.
                    if (guard != nullptr && guard->screen() != nullptr) {
                        guard->FitToolBar(guard->screen()->availableGeometry());
                    }
                },
                Qt::QueuedConnection);
        }
    }
    return true;
}

void CQuorvaneDoc::ArmAutoSaveTimer() {
    if (g_pMainFrame == nullptr) {
        return;
    }
    if (m_bAutoSave) {
        // At least one minute: 0 would fire without a pause.
        g_pMainFrame->SetTimer(kAutoSaveTimer, CTimerScale::MinutesToMs(std::max(1, m_nAutoSaveMinutes)));
        m_nAutoSaveTimer = kAutoSaveTimer;
    } else {
        g_pMainFrame->KillTimer(kAutoSaveTimer);
    }
}

void CQuorvaneDoc::ArmAutoLockTimer() {
    if (g_pMainFrame == nullptr) {
        return;
    }
    if (m_bAutoLock) {
        g_pMainFrame->SetTimer(kAutoLockTimer, CTimerScale::MinutesToMs(std::max(1, m_nAutoLockMinutes)));
        m_nAutoLockTimer = kAutoLockTimer;
    } else {
        g_pMainFrame->KillTimer(kAutoLockTimer);
    }
}

// ------------------------------------------------------------- language

void CQuorvaneDoc::LoadLanguage() {
    m_lang.loadBuiltIn(DLString(u"LanguageFile"), kBuiltInLanguageId);
    m_languages = m_lang.enumLanguages(CStrConv::ToDL(CAppFolders::AppDir() + QStringLiteral("Language")));
    const DLString wanted = CStrConv::ToDL(m_strLanguageName);
    for (int i = 0; i < m_languages.getCount(); ++i) {
        const DLLanguageInfo& info = m_languages[i];
        if (info.name.equals(wanted)) {
            if (m_lang.loadFile(info.path, info.name) != 0) {
                CMessageBox::Show(g_pMainFrame, QStringLiteral("Cannot read from lang file"),
                                  CMessageBox::AppTitle(), MB_OK);
            }
            break;
        }
    }
    CopyLanguageToGlobal();
    if (g_pMainFrame != nullptr) {
        g_pMainFrame->RebuildToolBar(-1);
        g_pMainFrame->TranslateMainMenu();
        g_pMainFrame->SetMessageId(AFX_IDS_IDLEMESSAGE);
    }
}

void CQuorvaneDoc::CopyLanguageToGlobal() {
    m_dataLib.setLanguage(&m_lang);
    g_Lang() = m_lang;
    ApplyQtTranslations();
}

void CQuorvaneDoc::ApplyLanguage() {
    if (g_pMainFrame != nullptr) {
        g_pMainFrame->TranslateMainMenu();
        g_pMainFrame->RebuildToolBar(-2);
        g_pMainFrame->SetMessageId(g_pMainFrame->m_nIDLastMessage);
        g_pMainFrame->update();
    }
    SetUpdateHint(ViewUpdateHint::Nothing, 0, -1, QString(), -1, 0);
    if (m_pListView != nullptr) {
        UpdateAllViews(nullptr);
    }
    // Not only the list: every shown view with a language text of its own
    // (search results, lock notices, the files pane, the tree's root and
    // search nodes) takes the new texts.
    for (CView* view : std::vector<CView*>(GetViews())) {
        if (HasView(view)) {
            view->OnLanguageChanged();
        }
    }
}

void CQuorvaneDoc::ApplySkin() {
    const bool none = m_strSkinName == NoSkinName();
    if (g_pSkin != nullptr) {
        if (none) {
            g_pSkin->ClearSkin();
        } else {
            g_pSkin->LoadSkinFile(CAppFolders::Skins() + m_strSkinName + QStringLiteral(".skf"));
            g_pSkin->ActivateSkin();
        }
        g_pSkin->Refresh(0);
    }
    if (g_pMainFrame != nullptr) {
        const QString title = CMessageBox::AppTitle();
        g_pMainFrame->setWindowTitle(none ? title : QStringLiteral("     ") + title);
    }
    // A skin brings its own row colours for the options left at default,
    // and its own padding around the toolbar's labels.
    ApplyViewColors();
    if (g_pMainFrame != nullptr) {
        for (int i = 0; i < 12; ++i) {
            if (QAction* a = g_pMainFrame->ToolBarButton(i)) {
                g_pMainFrame->FitToolButton(a);
            }
        }
    }
}

COLORREF CQuorvaneDoc::ShownColor(COLORREF COptions::*option) const {
    struct SkinColor {
        COLORREF COptions::*option;
        const char* name;
    };
    static const SkinColor kSkinColors[] = {
        {&COptions::m_clrBackGround, "background"}, {&COptions::m_clrBgSel, "selection"},
        {&COptions::m_clrTextCategory, "category"}, {&COptions::m_clrTextItem, "item"},
        {&COptions::m_clrTextEncrypt, "encrypted"},
    };
    static const COptions kDefaults = [] {
        COptions d;
        d.SetDefaultSettings(QString());
        return d;
    }();
    const COLORREF value = this->*option;
    if (g_pSkin == nullptr || value != kDefaults.*option) {
        return value;
    }
    for (const SkinColor& s : kSkinColors) {
        if (s.option == option) {
            const QColor c = g_pSkin->RowColor(QLatin1String(s.name));
            return c.isValid() ? CColorRef::FromQColor(c) : value;
        }
    }
    return value;
}

void CQuorvaneDoc::ApplyViewColors() {
    const QColor background = CColorRef::ToQColor(ShownColor(&COptions::m_clrBackGround));
    m_hBackgroundBrush = QBrush(background);
    if (m_pTreeCtrl != nullptr) {
        CRowColorDelegate::SetPaneBackground(m_pTreeCtrl, background);
    }
    if (m_pListView != nullptr) {
        m_pListView->List()->SetBackground(background);
    }
    if (m_pSearchView != nullptr) {
        m_pSearchView->List()->SetBackground(background);
    }
}

// ----------------------------------------------------- small operations

void CQuorvaneDoc::SetUpdateHint(int kind, int id, int icon, const QString& name, int type, int parentId) {
    m_updateHint.Set(kind, id, icon, name, type, parentId);
}

bool CQuorvaneDoc::IsObjectEncrypted(int id) const {
    if (const Category* c = m_dataLib.findCategory(id)) {
        return c->getEncrypted() != 0;
    }
    if (const Item* item = const_cast<DataLib&>(m_dataLib).findItem(id)) {
        return item->getLockState() != 0;
    }
    return false;
}

bool CQuorvaneDoc::IsSelectionLocked(bool ask) {
    const bool encrypted =
        (m_nCurrentType == kObjCategory || m_nCurrentType == kObjItem) && IsObjectEncrypted(m_nCurrentId);
    if (!ask) {
        return encrypted;
    }
    if (!encrypted) {
        return false;
    }
    if (m_dataLib.hasPassword() && !m_dataLib.hasLockedItems()) {
        return false;
    }
    if (AskPassword() == IDOK) {
        return false;
    }
    if (m_bTempTreeSelection) {
        m_bTempTreeSelection = false;
        if (QTreeWidgetItem* saved = SavedTreeItem(); saved != nullptr && m_pTreeCtrl != nullptr) {
            m_pTreeCtrl->setCurrentItem(saved);
        }
        m_nSavedTreeId = -1;
    }
    return true;
}

int CQuorvaneDoc::GetTargetCategoryId() const {
    if (m_nFocusPane == kPaneList) {
        if (m_bListHasSelection && m_nListType != kObjItem) {
            return m_nListId;
        }
        return m_nListParentId;
    }
    return m_nTreeType == kObjItem ? m_nTreeParentId : m_nTreeId;
}

int CQuorvaneDoc::LocateTreeNode(int id, QTreeWidgetItem** ppNode, QTreeWidgetItem** ppParent) const {
    QTreeWidgetItem* node = nullptr;
    if (m_pTreeCtrl != nullptr) {
        for (QTreeWidgetItemIterator it(m_pTreeCtrl); *it != nullptr; ++it) {
            if ((*it)->data(0, Qt::UserRole).toInt() == id) {
                node = *it;
                break;
            }
        }
    }
    QTreeWidgetItem* parent = node != nullptr ? node->parent() : nullptr;
    if (ppNode != nullptr) {
        *ppNode = node;
    }
    if (ppParent != nullptr) {
        *ppParent = parent;
    }
    return parent != nullptr ? parent->data(0, Qt::UserRole).toInt() : 0;
}

void CQuorvaneDoc::RefreshEncryptedIds() {
    const DLArray<int> ids = m_dataLib.getEncryptedItemIds();
    if (std::equal(ids.begin(), ids.end(), m_encryptedItemIds.begin(), m_encryptedItemIds.end())) {
        return;
    }
    m_encryptedItemIds.assign(ids.begin(), ids.end());
    m_bEncryptedIdsSorted = false;
}

bool CQuorvaneDoc::IsEncryptedItemId(int id) const {
    if (!m_bEncryptedIdsSorted) {
        m_encryptedIdsSorted = m_encryptedItemIds;
        SortIds(m_encryptedIdsSorted);
        m_bEncryptedIdsSorted = true;
    }
    return std::binary_search(m_encryptedIdsSorted.begin(), m_encryptedIdsSorted.end(), id);
}

int CQuorvaneDoc::AskPassword() {
    // Held, and nothing locked that it opens (an item whose cipher text is
    // damaged stays locked): there is nothing to ask for.
    if (m_dataLib.hasPassword() && !m_dataLib.hasLockedItems()) {
        return IDOK;
    }
    const bool wasLocked = m_dataLib.hasLockedItems();
    int result = IDCANCEL;
    {
        BusyScope busy(this);
        CPasswordDlg dlg(m_dataLib, g_pMainFrame);
        result = dlg.DoModal();
    }
    // The prompt unlocked the archive, whichever command asked: once that
    // command and its dialogs are over, a pane still showing a lock notice
    // shows what it now may.
    if (result == IDOK && wasLocked && !m_dataLib.hasLockedItems()) {
        ShowUnlockedPanesWhenIdle();
    }
    return result;
}

namespace {
// Runs fn once no modal window is open and the document is not busy.
void RunWhenNoDialog(QPointer<CMainFrame> frame, std::function<void()> fn, int delayMs) {
    QTimer::singleShot(delayMs, frame, [frame, fn] {
        if (frame == nullptr || g_pDoc == nullptr) {
            return;
        }
        if (QApplication::activeModalWidget() != nullptr || g_pDoc->IsBusy()) {
            RunWhenNoDialog(frame, fn, 50);
            return;
        }
        fn();
    });
}
} // namespace

void CQuorvaneDoc::ShowUnlockedPanesWhenIdle() {
    if (g_pMainFrame == nullptr) {
        return;
    }
    RunWhenNoDialog(
        g_pMainFrame, [] { g_pDoc->ShowUnlockedPanes(); }, 0);
}

void CQuorvaneDoc::ShowUnlockedPanes() {
    if (g_pMainFrame == nullptr || m_pTreeView == nullptr || m_dataLib.hasLockedItems()) {
        return; // locked again meanwhile: the notices are right
    }
    QWidget* right = g_pMainFrame->GetRightPane();
    const bool lockView = dynamic_cast<CViewCategoryLock*>(right) != nullptr;
    const bool lockedItem = m_bItemShown && m_bItemLocked && !CViewItem::IsItemLocked(m_nCurrentItemId);
    if (!lockView && !lockedItem) {
        return;
    }
    // The tree shows its selected node's contents again.
    RefreshEncryptedIds();
    SetUpdateHint(ViewUpdateHint::Refresh, 0, -1, QString(), -1, 0);
    m_pTreeView->OnUpdate(nullptr, 0, nullptr);
    if (m_pSearchView != nullptr) {
        m_pSearchView->Refresh();
    }
    g_pMainFrame->RequestIdleUpdate();
}

int CQuorvaneDoc::AskNewPassword() {
    BusyScope busy(this);
    CSetPasswordDlg dlg(m_dataLib, g_pMainFrame);
    return dlg.DoModal();
}

QString CQuorvaneDoc::GetArchiveTitle() const {
    const qsizetype slash = std::max(m_strOpenFile.lastIndexOf(u'/'), m_strOpenFile.lastIndexOf(u'\\'));
    const QString name = m_strOpenFile.mid(slash + 1);
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? QString() : name.left(dot);
}

void CQuorvaneDoc::SelectItem(int id) {
    m_nCurrentItemId = id;
}

// ------------------------------------------------------ look-ups by id

QTreeWidgetItem* CQuorvaneDoc::FindTreeNode(int id) const {
    if (m_pTreeView != nullptr) {
        return m_pTreeView->FindNodeById(id);
    }
    QTreeWidgetItem* node = nullptr;
    LocateTreeNode(id, &node, nullptr);
    return node;
}

QTreeWidgetItem* CQuorvaneDoc::TreeItem() const {
    return m_bHasTreeNode ? FindTreeNode(m_nTreeId) : nullptr;
}

QTreeWidgetItem* CQuorvaneDoc::TreeParentItem() const {
    QTreeWidgetItem* node = TreeItem();
    return node != nullptr ? node->parent() : nullptr;
}

QTreeWidgetItem* CQuorvaneDoc::ListParentItem() const {
    return m_bListShown || m_pListView != nullptr ? FindTreeNode(m_nListParentId) : nullptr;
}

QTreeWidgetItem* CQuorvaneDoc::SavedTreeItem() const {
    return m_nSavedTreeId >= 0 ? FindTreeNode(m_nSavedTreeId) : nullptr;
}

Item* CQuorvaneDoc::CurrentItem() const {
    return m_nCurrentItemId != 0 ? const_cast<DataLib&>(m_dataLib).findItem(m_nCurrentItemId) : nullptr;
}

Form* CQuorvaneDoc::CurrentForm() const {
    Item* item = CurrentItem();
    return item != nullptr ? item->getForm(nullptr) : nullptr;
}

DLArray<Field*> CQuorvaneDoc::CurrentItemFields() const {
    Item* item = CurrentItem();
    if (item == nullptr) {
        return {};
    }
    Form* form = item->getForm(nullptr);
    return form != nullptr ? form->getFields() : item->getFields();
}

void CQuorvaneDoc::ClearSelectionState() {
    m_nFocusPane = 0;
    m_nCurrentId = 0;
    m_nCurrentType = 0;
    m_strCurrentName.clear();
    m_bHasTreeNode = false;
    m_nTreeId = 0;
    m_nTreeParentId = 0;
    m_nTreeType = 0;
    m_strTreeNodeText.clear();
    m_strTreeParentText.clear();
    m_strListText.clear();
    m_nListId = 0;
    m_nListType = 0;
    m_bListHasSelection = false;
    m_nListParentId = 0;
    m_strListParentText.clear();
    m_bTempTreeSelection = false;
    m_nSavedTreeId = -1;
    m_nCurrentItemId = 0;
}

void CQuorvaneDoc::OnViewRemoved(CView* pView) {
    if (pView == nullptr) {
        return;
    }
    if (m_pTreeView != nullptr && static_cast<CView*>(m_pTreeView) == pView) {
        m_pTreeView = nullptr;
        m_pTreeCtrl = nullptr;
    }
    if (m_pListView != nullptr && static_cast<CView*>(m_pListView) == pView) {
        m_pListView = nullptr;
        m_bListShown = false;
    }
    if (m_pSearchView != nullptr && static_cast<CView*>(m_pSearchView) == pView) {
        m_pSearchView = nullptr;
    }
    if (m_pEditsOwner == pView) {
        // The form goes with its view, later: what it holds goes into the
        // item now, while the item is where the user left it, and a form
        // that is no longer the document's writes nothing afterwards.
        StoreItemEdits();
        m_pEditsOwner = nullptr;
        m_fnStoreItemEdits = nullptr;
        m_pEditForm = nullptr;
    }
}

QIcon CQuorvaneDoc::GetIcon(int index) const {
    return index >= 0 && index < static_cast<int>(m_imageList.size())
               ? m_imageList[static_cast<size_t>(index)]
               : QIcon();
}

QFont CQuorvaneDoc::MakeItemFont(const DLFont& font) {
    QFont f;
    if (font.name.isEmpty()) {
        f.setFamily(QStringLiteral("Arial Unicode MS"));
        f.setPixelSize(16);
        f.setWeight(QFont::Normal);
        return f;
    }
    f.setFamily(CStrConv::ToQ(font.name));
    f.setPixelSize(std::max(1, font.size));
    f.setWeight((font.effect & DLFont::kBold) != 0 ? QFont::Bold : QFont::Normal);
    f.setItalic((font.effect & DLFont::kItalic) != 0);
    f.setUnderline((font.effect & DLFont::kUnderline) != 0);
    f.setStrikeOut((font.effect & DLFont::kStrikeout) != 0);
    return f;
}

void CQuorvaneDoc::CreateItemFonts() {
    Item* item = CurrentItem();
    if (item == nullptr) {
        return;
    }
    m_clrItemBg = static_cast<COLORREF>(item->getBackgroundColor());
    const DLFont nameFont = item->getNameFont();
    const DLFont valueFont = item->getValueFont();
    m_clrItemLabel = static_cast<COLORREF>(nameFont.color);
    m_clrItemValue = static_cast<COLORREF>(valueFont.color);
    m_hItemBgBrush = QBrush(QColor(GetRValue(m_clrItemBg), GetGValue(m_clrItemBg), GetBValue(m_clrItemBg)));
    m_nLabelPlacement = item->getFieldDisplay();
    m_itemFonts[2] = MakeItemFont(nameFont);
    m_nLabelFontSize = nameFont.size;
    m_itemFonts[0] = MakeItemFont(valueFont);
    m_nValueFontSize = valueFont.size;
    QFont hidden = m_itemFonts[0];
    hidden.setItalic(false);
    hidden.setUnderline(false);
    hidden.setStrikeOut(false);
    m_itemFonts[1] = hidden;
    QFont title(QStringLiteral("Arial Unicode MS"));
    title.setPixelSize(16);
    title.setWeight(QFont::Bold);
    m_itemFonts[3] = title;
}

void CQuorvaneDoc::StoreItemEdits() {
    if (m_bItemFieldsEdited && m_fnStoreItemEdits) {
        m_fnStoreItemEdits();
    }
}

void CQuorvaneDoc::PlayItemSound(int itemId) {
    Item* item = m_dataLib.findItem(itemId);
    if (item == nullptr) {
        return;
    }
    const int sound = item->getSound();
    if (sound == 0) {
        return;
    }
    m_soundBuffer.release();
    int err = 0;
    m_soundBuffer = m_dataLib.getFileData(sound, &err);
    if (err == 0 && m_soundBuffer.getSize() > 0) {
        // The player keeps its own copy for as long as it plays.
        CSoundPlayer::Instance().PlayMemory(m_soundBuffer.getData(), m_soundBuffer.getSize());
    }
}

void CQuorvaneDoc::SetMenuText(CCmdUI* ui, const char16_t* key) {
    ui->SetText(GetMenuText(Q(key)));
}
