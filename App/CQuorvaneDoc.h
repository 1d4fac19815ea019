#pragma once
// The one document of the program. It owns the open archive (m_dataLib) for
// the whole run, the options (inherited from COptions), the language table,
// the icon lists, the selection state of the panes, the internal clipboard,
// the view update record and pointers to the views. g_pDoc points to it once
// OnNewDocument has run.
//
// How views use it (views reach it through g_pDoc or GetDocument()):
//  - Selection: the tree, list, search and item views write m_nFocusPane,
//    m_nCurrentId/Type/Name and their own block (m_nTree*, m_nList*) in their
//    selection handlers; commands read them. ClearSelectionState() forgets
//    all of it (the reopen path does so before the views refill).
//  - Ids, never pointers, across event-loop turns: records and tree nodes can
//    go away in any modal dialog, delete, paste, drag, forms commit or lock.
//    The document keeps ids and looks up when asked:
//      TreeItem() / TreeParentItem()   the tree's selected node (m_nTreeId,
//                                      valid while m_bHasTreeNode) and its parent
//      ListParentItem()                the node the list shows (m_nListParentId)
//      SavedTreeItem()                 the node to select again after a
//                                      temporary selection (m_nSavedTreeId, -1 none)
//      CurrentItem() / CurrentForm() / CurrentItemFields()
//                                      the item shown (m_nCurrentItemId)
//    Each returns nullptr (or an empty list) when the object is gone. Use the
//    result at once; look up again after anything that may run the event loop.
//  - Tree nodes: the tree view sets m_pTreeCtrl to its QTreeWidget and stores
//    each node's object id in column 0 under Qt::UserRole (0 root, 100000 and
//    above search nodes). FindTreeNode / LocateTreeNode search it. Every path
//    that takes a node out of the tree (delete, cut and paste, drag, forms
//    commit) goes through CViewTree::RemoveNode.
//  - View pointers (m_pTreeView ... m_pViewItemFiles, m_pEditForm and the
//    pending-edits callback m_fnStoreItemEdits): a view sets its own pointer
//    when made and clears it in OnDetach() (called when the view leaves the
//    document, e.g. its pane is replaced, long before it is deleted) and in
//    its destructor. Their classes are only forward-declared here.
//  - Encrypted colouring: RefreshEncryptedIds() after anything that changes
//    lock states; IsEncryptedItemId() for drawing.
//  - Locked data: IsSelectionLocked(true) before showing or changing the
//    current object (asks for the password when needed).
//  - Busy: code that holds record pointers across a modal dialog, or saves,
//    keeps a BusyScope alive; the frame's timers wait until no scope is left.
//  - Commands: the handlers live in CQuorvaneDocArchiveCmds.cpp (new, open,
//    save, exit), CQuorvaneDocEditCmds.cpp (new item/category, cut, copy,
//    paste, delete, find) and CQuorvaneDocViewCmds.cpp (view, tools, help).
//    A command without a command handler is disabled by the framework.

#include "CDocument.h"
#include "CFileStamp.h"
#include "CLibProgress.h"
#include "COptions.h"
#include "DLBuffer.h"
#include "DLLang.h"
#include "DLLanguageInfo.h"
#include "DataLib.h"
#include "ViewUpdateHint.h"

#include <QBrush>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <functional>
#include <vector>

class CCmdUI;
class CMainFrame;
class CView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Views made by later parts of the program; only pointers are kept here.
class CViewTree;
class CViewList;
class CViewSearchResult;
class CViewItem;
class CViewItemFiles;

// Focused pane and object type codes.
enum : int { kPaneList = 1, kPaneTree = 2, kPaneItem = 3, kPaneSearch = 4 };
enum : int { kObjRoot = 0, kObjCategory = 1, kObjItem = 2, kObjSearchNode = 100000 };
// Frame timers.
enum : int { kAutoSaveTimer = 1, kAutoLockTimer = 2 };
// The built-in tables.
constexpr int kBuiltInLanguageId = 136;
constexpr int kBuiltInFormsId = 168;

class CQuorvaneDoc : public CDocument, public COptions {
public:
    CQuorvaneDoc();
    ~CQuorvaneDoc() override;

    // Start-up and reopen (m_bReopen). The frame must exist (g_pMainFrame).
    bool OnNewDocument() override;
    // A frame without a stored rectangle: as wide as its whole toolbar where
    // the screen has room (CMainFrame::FirstStartSize), centred.
    void PlaceFrameAtFirstStart();
    bool IsModified() override;
    void SetModifiedFlag(bool bModified = true) override;

    // Options store, with the live tree width and frame rectangle.
    void LoadSettings();
    void SaveSettings();

    void SetUpdateHint(int kind, int id, int icon, const QString& name, int type, int parentId);

    bool IsSelectionLocked(bool ask);
    int GetTargetCategoryId() const;
    // Finds the tree node of an id; returns the parent node's id (0 when the
    // node or its parent does not exist).
    int LocateTreeNode(int id, QTreeWidgetItem** ppNode, QTreeWidgetItem** ppParent) const;
    void RefreshEncryptedIds();
    bool IsEncryptedItemId(int id) const;
    // An object marked encrypted: a category with an encrypted value, an item
    // whose lock state is not plain (0 root and unknown ids: false).
    bool IsObjectEncrypted(int id) const;
    int AskPassword();
    int AskNewPassword();
    QString GetArchiveTitle() const;
    // The item view's item (by id; see CurrentItem()).
    void SelectItem(int id);

    // Look-ups by id (see the top of this file).
    QTreeWidgetItem* FindTreeNode(int id) const;
    QTreeWidgetItem* TreeItem() const;
    QTreeWidgetItem* TreeParentItem() const;
    QTreeWidgetItem* ListParentItem() const;
    QTreeWidgetItem* SavedTreeItem() const;
    Item* CurrentItem() const;
    Form* CurrentForm() const;
    DLArray<Field*> CurrentItemFields() const;
    void ClearSelectionState();
    void CreateItemFonts();
    void PlayItemSound(int itemId);
    // Writes the item edit form's pending values into its item, when there
    // are any. Every path that takes the form down, or that needs the item's
    // values (save, lock, forms manager), calls it first.
    void StoreItemEdits();
    // Runs the forms manager, then looks the current item's records up again and refreshes the views.
    void RunFormManager();

    // Language (LangText.h holds the global table and look-up).
    void LoadLanguage();
    void CopyLanguageToGlobal();
    void ApplyLanguage();
    // The skin option applied: the skin loaded and activated (cleared for
    // "None ..."), and the frame's caption set to match.
    void ApplySkin();
    // The colour options applied at once: the background brush and the
    // background of the tree, list and search panes.
    void ApplyViewColors();
    // The colour a row colour option (background, selection, the three text
    // colours) is shown in: the option's value, or the active skin's colour
    // for it while the option keeps its default.
    COLORREF ShownColor(COLORREF COptions::*option) const;

    // Saving. DoSave(empty) saves to the current file, else under the path;
    // returns the data library's code and reports a failure, except one that
    // only needs the password when passwordAskedNext (the caller asks for it
    // and saves again; the auto-save only reports). OnFileSave saves with the
    // progress dialog (a never-saved archive or one whose open failed goes to
    // Save as); withProgress shows it for this save, and it is gone before
    // a failure is reported.
    int DoSave(const QString& path, bool passwordAskedNext = false, bool withProgress = false);
    // Whether a save's code means only that the password is not held.
    bool SaveNeedsPassword(int code) const;
    // Asks for the password a save needs: the archive's own (verified) when
    // it has one, else a new one. False when the user cancelled.
    bool AskSavePassword();
    // After a lock, an unlock or a password given: colours, the shown
    // selection, search results and the toolbar follow. The lock command
    // also lets a locked item shown next skip its password prompt once.
    void ShowLockStateChange(bool skipPasswordForLockedItem);
    // A pane that shows a lock notice (the category-lock view, a locked
    // item) although the archive is unlocked now shows the selection again;
    // the WhenIdle form waits until no dialog is open.
    void ShowUnlockedPanes();
    void ShowUnlockedPanesWhenIdle();
    // Asks for the password the archive lacks: its own (verified) when it has
    // one (a check record or locked items), else a new one. The dialog's result.
    int AskArchivePassword();
    // Whether the archive counts as locked for the lock command: something
    // is encrypted and an item is locked or the password is not held.
    bool IsArchiveLocked() const;
    // Whether locking would change anything: unlocked, with an item that is
    // marked for locking.
    bool CanLockArchive() const;
    // Locks an unlocked archive, or asks for the password and unlocks a
    // locked one (also one whose password is not held although nothing is
    // enciphered). The data library's code; 0 when nothing is encrypted; -1
    // when cancelled or refused.
    int OnViewLockUnlock();
    // Runs the Find dialog; the tree adds a search node for the text.
    void OnEditFind();
    void OnFileSave();
    void OnFileSaveAs();
    // Where Save as starts: the archive's file, else the documents folder.
    QString SaveAsStartPath() const;

    // Archive commands: new and open (each asks first about unsaved changes).
    void OnFileNewWallet();
    void OnFileOpenWallet();

    // Clipboard and delete. DoPaste moves (op 1 drag, 3 cut) or copies (2
    // drag, 4 copy) a category or an item into the target (the root, a
    // category, or an item's category); false when refused.
    void OnEditCutCopy(int op);
    void OnEditPaste();
    void OnEditDelete();
    bool DoPaste(int sourceId, int targetId, int op, bool byDrop);
    // The object Paste puts things into: the current one, or with nothing
    // selected in the list the category the list shows.
    int PasteTargetId() const;
    // Up one level in the tree.
    void OnViewUpLevel();
    // Help: the user's guide, the web page, the update check.
    void OnHelpUsersGuide();
    void OnHelpDevelopersOnTheWeb();
    void OnHelpCheckVersion();

    // Starts, restarts or stops the two frame timers from the options.
    void ArmAutoSaveTimer();
    void ArmAutoLockTimer();

    // Busy scopes (see the top of this file).
    class BusyScope {
    public:
        explicit BusyScope(CQuorvaneDoc* pDoc) : m_pDoc(pDoc) { ++m_pDoc->m_nBusy; }
        ~BusyScope() { --m_pDoc->m_nBusy; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CQuorvaneDoc* m_pDoc;
    };
    bool IsBusy() const { return m_nBusy > 0 || IsLibraryWorking(); }
    // A save, or other long work of the data library, is under way.
    bool IsLibraryWorking() const { return m_dataLib.saveInProgress || CLibProgress::IsActive(); }

    // Icon lists: index n is icon resource 491 + n.
    const std::vector<QIcon>& ImageList() const { return m_imageList; }
    QIcon GetIcon(int index) const;

    // ----------------------------------------------------------- the archive
    DataLib m_dataLib;
    // An open that failed with a code other than 33 left the archive half
    // read: the next Save goes to Save as.
    bool m_bOpenFailed = false;
    // The archive file as this program last read or wrote it; no stamp while
    // the archive has no file of its own.
    CFileStamp m_archiveStamp;
    // Whether another program (another copy of this one) has changed,
    // replaced or removed the archive file since then.
    bool ArchiveFileChangedOnDisk() const;
    // Before a save over such a file: whether the user chooses to overwrite
    // it (true at once when it is unchanged).
    bool MayOverwriteArchive();
    // Stamps the archive's file as it is now (after an open or a save).
    void StampArchiveFile();

    // ------------------------------------------------------------ language
    DLLang m_lang;
    DLArray<DLLanguageInfo> m_languages;

    // ------------------------------------------------------ start-up values
    QString m_strAppDir; // the program folder, ending with '/'
    QCursor m_hCursorNoDrop;
    QCursor m_hCursorArrow;
    QBrush m_hBackgroundBrush;
    int m_nAutoSaveTimer = 0;
    int m_nAutoLockTimer = 0;
    std::vector<QIcon> m_imageList; // 32 x 32 and 16 x 16 in one QIcon each
    std::vector<QIcon>& m_imageListSmall = m_imageList;

    // Ids of the items whose lock state is not plain.
    std::vector<int> m_encryptedItemIds;
    // The same ids in ascending order, made again at the first look-up after
    // they changed: every row drawn looks its id up (a scan of 100,000 ids
    // per row was most of a long list's filling), and the ids are refreshed
    // far more often than they change.
    mutable std::vector<int> m_encryptedIdsSorted;
    mutable bool m_bEncryptedIdsSorted = true;

    // ------------------------------------------------------------ selection
    int m_nFocusPane = 0;
    int m_nCurrentId = 0;
    int m_nCurrentType = 0;
    QString m_strCurrentName;
    bool m_bHasTreeNode = false; // m_nTreeId names the tree's selected node
    int m_nTreeId = 0;
    int m_nTreeParentId = 0;
    int m_nTreeType = 0;
    QString m_strTreeNodeText;
    QString m_strTreeParentText;
    QString m_strListText;
    int m_nListId = 0;
    int m_nListType = 0;
    bool m_bListHasSelection = false;
    int m_nListParentId = 0;
    QString m_strListParentText;
    bool m_bTempTreeSelection = false;
    int m_nSavedTreeId = -1; // -1: none

    // -------------------------------------------------- clipboard and drag
    int m_nClipboardId = 0;
    int m_nClipboardOp = 0; // 3 cut, 4 copy
    int m_nDragId = 0;
    bool m_bDragFromTree = false;

    ViewUpdateHint m_updateHint;

    // ---------------------------------------------------------------- views
    QTreeWidget* m_pTreeCtrl = nullptr;
    CViewTree* m_pTreeView = nullptr;
    CViewList* m_pListView = nullptr;
    CViewSearchResult* m_pSearchView = nullptr;
    CViewItem* m_pViewItem = nullptr;
    CViewItemFiles* m_pViewItemFiles = nullptr;
    QWidget* m_pEditForm = nullptr;
    bool m_bListShown = false;
    bool m_bItemShown = false;
    bool m_bPasswordsShown = false; // the item view shows its passwords

    // --------------------------------------------------------- current item
    int m_nCurrentItemId = 0;
    int m_nLabelPlacement = 1;
    COLORREF m_clrItemValue = 0;
    COLORREF m_clrItemLabel = 0;
    COLORREF m_clrItemBg = 0;
    QBrush m_hItemBgBrush;
    int m_nLabelFontSize = 0;
    int m_nValueFontSize = 0;
    QFont m_itemFonts[4]; // value, hidden-password value, label, title

    bool m_bOpenItemInEdit = false;
    bool m_bItemLocked = false;
    bool m_bItemFieldsEdited = false;
    bool m_bSkipPasswordOnce = false;
    bool m_bLockStateChanged = false;
    bool m_bReloadItem = false;
    bool m_bFrameSizing = false;
    int m_nSearchCount = 0;

    DLBuffer m_soundBuffer;
    // Set by the item edit form: stores its pending edits into the item
    // (called before a save when m_bItemFieldsEdited is set).
    std::function<void()> m_fnStoreItemEdits;
    // The view that set m_fnStoreItemEdits: when it leaves the document the
    // callback is dropped with it.
    CView* m_pEditsOwner = nullptr;
    bool m_bReopen = false;

    // Set by the frame for the options sheet request of a first run; the
    // options command (a later part) takes it. Tests read it.
    int m_nOptionsSheetRequests = 0;

    // Builds a QFont from an archive font record as the item view draws it.
    static QFont MakeItemFont(const DLFont& font);

protected:
    void OnViewRemoved(CView* pView) override;

private:
    // Command and update handlers, one source per command group.
    void RegisterArchiveCommands();
    void RegisterEditCommands();
    void RegisterViewCommands();
    void RegisterClipboardCommands();
    void RegisterHelpCommands();
    // Ends a temporary tree selection (a context menu on another node).
    void EndTempSelection();
    // Replaces the item panes by the list when they show the object (or an
    // item inside the category) that is about to go or move.
    void DropItemPanesOf(int id);
    bool ClipboardInsideCategory(int categoryId);
    // Asks whether to save unsaved changes first; false: stop (Cancel, or a
    // save that failed or was cancelled).
    bool SaveChangesFirst(const QString& question);
    // Save to the current file with the progress dialog, the frame disabled.
    int SaveWithProgress(bool passwordAskedNext);
    // Makes the views show the archive that the document now holds.
    void ShowNewArchive();
    // Sets an update object's text to the menu text of a language key.
    static void SetMenuText(CCmdUI* ui, const char16_t* key);
    int m_nBusy = 0;
};

extern CQuorvaneDoc* g_pDoc;
