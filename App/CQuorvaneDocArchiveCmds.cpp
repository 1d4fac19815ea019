// Archive commands: new, open, save, save as, exit.
#include "CQuorvaneDoc.h"

#include "CAppFolders.h"
#include "CCmdUI.h"
#include "CFileDialogSeam.h"
#include "CFileDlg.h"
#include "CLibProgress.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CNewWalletDlg.h"
#include "CSaveProgressDlg.h"
#include "CSettingsStore.h"
#include "CStrConv.h"
#include "CUnreadableFilesMsg.h"
#include "CViewItemFiles.h"
#include "CViewSearchResult.h"
#include "CViewTree.h"
#include "CommandIds.h"
#include "CommandText.h"
#include "DLArchive.h"
#include "DLError.h"
#include "LangText.h"

#include <QApplication>
#include <QPointer>
#include <QTreeWidget>

#include <optional>

namespace {
const char16_t kArchiveFilter[] = u"Quorvane archiv file (*.arch)\0*.arch\0";
} // namespace

// ---------------------------------------------------------------- saving

int CQuorvaneDoc::DoSave(const QString& path, bool passwordAskedNext, bool withProgress) {
    BusyScope busy(this);
    QPointer<QWidget> focus = QApplication::focusWidget();
    StoreItemEdits();
    int code = 0;
    {
        // The progress window goes before any message about the result.
        std::optional<CLibProgress> progress;
        if (withProgress) {
            progress.emplace(m_dataLib, QStringLiteral("Saving data, please wait."),
                             CLibProgress::Show::AtOnce);
        }
        code = path.isEmpty() ? m_dataLib.saveCurrent() : m_dataLib.saveAs(CStrConv::ToDL(path));
    }
    if (code == 0) {
        m_bOpenFailed = false;
        StampArchiveFile();
        // The files pane shows the stored sizes, which only a save knows.
        if (m_pViewItemFiles != nullptr) {
            m_pViewItemFiles->Refresh();
        }
    } else if (!passwordAskedNext || !SaveNeedsPassword(code)) {
        CMessageBox::Show(g_pMainFrame,
                          path.isEmpty() ? QStringLiteral("Error during save")
                                         : QStringLiteral("Error during save as"),
                          CMessageBox::AppTitle(), MB_OK | MB_ICONERROR);
    }
    if (focus != nullptr) {
        focus->setFocus();
    }
    return code;
}

void CQuorvaneDoc::StampArchiveFile() {
    m_archiveStamp = CFileStamp::Of(CStrConv::ToQ(DLArchive::joinPath(m_dataLib.folder, m_dataLib.fileName)));
}

bool CQuorvaneDoc::ArchiveFileChangedOnDisk() const {
    return !m_dataLib.isNew() && m_archiveStamp.ChangedOnDisk();
}

bool CQuorvaneDoc::MayOverwriteArchive() {
    if (!ArchiveFileChangedOnDisk()) {
        return true;
    }
    // What another copy of the program saved there would be lost without a
    // word; No keeps both (Save as can write this version elsewhere).
    const int answer = CMessageBox::Show(
        g_pMainFrame,
        GetLangFormat(QStringLiteral("STR_FILE_CHANGED_ON_DISK"), CStrConv::ToDL(m_archiveStamp.Path())),
        CMessageBox::AppTitle(), MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING);
    return answer == IDYES;
}

bool CQuorvaneDoc::SaveNeedsPassword(int code) const {
    return code == DL_ERR_PASSWORD && !m_dataLib.hasPassword();
}

int CQuorvaneDoc::AskArchivePassword() {
    // An archive that already has a password (a check record or locked
    // items) must get that one back; otherwise the user sets a new one.
    const bool known =
        m_dataLib.isAnythingEncrypted() && (!m_dataLib.checkRecord.isEmpty() || m_dataLib.hasLockedItems());
    return known ? AskPassword() : AskNewPassword();
}

bool CQuorvaneDoc::IsArchiveLocked() const {
    return m_dataLib.isAnythingEncrypted() && (m_dataLib.hasLockedItems() || !m_dataLib.hasPassword());
}

bool CQuorvaneDoc::CanLockArchive() const {
    if (!m_dataLib.isAnythingEncrypted() || IsArchiveLocked()) {
        return false;
    }
    for (int i = 0; i < m_dataLib.getItemCount(); ++i) {
        if (m_dataLib.getItemAt(i)->getLockState() != Item::LOCK_PLAIN &&
            m_dataLib.getItemAt(i)->getLockState() != Item::LOCK_NEW) {
            return true;
        }
    }
    return false;
}

bool CQuorvaneDoc::AskSavePassword() {
    if (AskArchivePassword() != IDOK) {
        return false;
    }
    // The password dialogs unlock the archive: the views show it unlocked.
    m_bReloadItem = true;
    ShowLockStateChange(false);
    return true;
}

int CQuorvaneDoc::SaveWithProgress(bool passwordAskedNext) {
    return DoSave(QString(), passwordAskedNext, true);
}

void CQuorvaneDoc::OnFileSave() {
    if (IsBusy()) {
        return;
    }
    if (m_dataLib.isNew() || m_bOpenFailed) {
        OnFileSaveAs();
        return;
    }
    if (!MayOverwriteArchive()) {
        return;
    }
    // A save that needs the password asks for it (with the frame enabled
    // again) and runs once more; Cancel leaves the archive unsaved.
    if (SaveNeedsPassword(SaveWithProgress(true)) && AskSavePassword()) {
        SaveWithProgress(false);
    }
}

QString CQuorvaneDoc::SaveAsStartPath() const {
    if (!m_strOpenFile.isEmpty()) {
        return m_strOpenFile;
    }
    // No file yet: where file dialogs start (the last folder chosen, else
    // the documents), not wherever the program was started.
    return CFileDialogSeam::StartFolder(QString()) + u'/';
}

void CQuorvaneDoc::OnFileSaveAs() {
    if (IsBusy()) {
        return;
    }
    CFileDlg fileDlg;
    if (!fileDlg.SaveFile(SaveAsStartPath(), kArchiveFilter, g_pMainFrame)) {
        return;
    }
    // ".arch" is looked for in the file name only: a folder named "x.arch"
    // does not make "wallet" an archive name.
    QString path = fileDlg.GetPathName();
    if (!fileDlg.GetFileName().toLower().contains(QStringLiteral(".arch"))) {
        path += QStringLiteral(".arch");
        // The dialog asked about the name typed, not this one.
        if (!CFileDlg::MayReplace(path, g_pMainFrame)) {
            return;
        }
    }
    // An archive read only in part: what was read is saved only when the
    // user agrees to leave out the attached files that could not be read.
    if (!CUnreadableFilesMsg::LeaveOutUnread(m_dataLib, g_pMainFrame)) {
        return;
    }
    if (m_pViewItemFiles != nullptr) {
        m_pViewItemFiles->Refresh();
    }
    const auto saveAs = [&](bool passwordAskedNext) { return DoSave(path, passwordAskedNext, true); };
    int code = saveAs(true);
    if (SaveNeedsPassword(code)) {
        if (!AskSavePassword()) {
            return;
        }
        code = saveAs(false);
    }
    // A failed save leaves the archive where it was: so do the option and
    // the root's name.
    if (code != 0) {
        return;
    }
    m_strOpenFile = path;
    if (m_pTreeCtrl != nullptr && m_pTreeCtrl->topLevelItemCount() > 0) {
        const QString name = fileDlg.GetFileName();
        const qsizetype dot = name.indexOf(u'.');
        m_pTreeCtrl->topLevelItem(0)->setText(0, dot < 0 ? name : name.left(dot));
    }
    SaveSettings();
}

void CQuorvaneDoc::RegisterArchiveCommands() {
    AddCommand(ID_MENU_FILE_NEWWALLET, [this] { OnFileNewWallet(); });
    AddCommand(ID_MENU_FILE_OPENWALLET, [this] { OnFileOpenWallet(); });
    AddCommand(ID_MENU_FILE_SAVE, [this] { OnFileSave(); });
    AddCommand(ID_MENU_FILE_SAVEAS, [this] { OnFileSaveAs(); });
    AddUpdate(ID_MENU_FILE_NEWITEM, [this](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_FILE_NEWITEM");
        const bool off = (m_nFocusPane == kPaneList && m_nListParentId == 0 && !m_bListHasSelection) ||
                         (m_nFocusPane == kPaneTree && m_nTreeType == kObjRoot) ||
                         m_nTreeType == kObjSearchNode;
        ui->Enable(!off);
    });
    AddUpdate(ID_MENU_FILE_NEWWALLET, [](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_FILE_NEWWALLET");
        ui->Enable(true);
    });
    AddUpdate(ID_MENU_FILE_SAVE, [this](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_FILE_SAVE");
        ui->Enable(m_dataLib.isModified() || m_bItemFieldsEdited);
    });
    AddUpdate(ID_MENU_FILE_SAVEAS, [](CCmdUI* ui) { SetMenuText(ui, u"ID_MENU_FILE_SAVEAS"); });
    AddUpdate(ID_MENU_FILE_OPENWALLET, [](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_FILE_OPENWALLET");
        ui->Enable(true);
    });
    AddUpdate(ID_MENU_FILE_NEWCATEGORY, [this](CCmdUI* ui) {
        SetMenuText(ui, u"ID_MENU_FILE_NEWCATEGORY");
        ui->Enable(m_nTreeType != kObjSearchNode);
    });
    AddUpdate(ID_APP_EXIT, [](CCmdUI* ui) { SetMenuText(ui, u"ID_APP_EXIT"); });
}

// ------------------------------------------------------------ new and open

bool CQuorvaneDoc::SaveChangesFirst(const QString& question) {
    if (!m_dataLib.isModified() && !m_bItemFieldsEdited) {
        return true;
    }
    const int answer = CMessageBox::Show(g_pMainFrame, question, CMessageBox::AppTitle(),
                                         MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    if (answer == IDCANCEL) {
        return false;
    }
    if (answer == IDYES) {
        OnFileSave();
        // Go on only when the save went through.
        return !m_dataLib.isModified() && !m_bItemFieldsEdited;
    }
    return true;
}

void CQuorvaneDoc::ShowNewArchive() {
    RefreshEncryptedIds();
    if (m_pTreeView == nullptr) {
        return;
    }
    m_pTreeView->OnInitialUpdate();
    if (QTreeWidgetItem* root = m_pTreeView->topLevelItem(0)) {
        m_pTreeView->setCurrentItem(nullptr);
        m_pTreeView->setCurrentItem(root);
    }
}

void CQuorvaneDoc::OnFileOpenWallet() {
    if (IsBusy()) {
        return;
    }
    if (!SaveChangesFirst(QStringLiteral(
            "Changes are not saved into archive.\n\nDo you want to save before opening new wallet ?"))) {
        return;
    }
    CFileDlg fileDlg;
    if (!fileDlg.OpenFile(m_strOpenFile, kArchiveFilter, g_pMainFrame)) {
        return;
    }
    m_strOpenFile = fileDlg.GetPathName();
    SaveSettings();
    // The item panes go before the records they show; edits the user chose
    // not to save go with them.
    m_bItemFieldsEdited = false;
    if (g_pMainFrame != nullptr) {
        g_pMainFrame->ShowListView();
    }
    m_bReopen = true;
    OnNewDocument();
    ShowNewArchive();
    m_bReopen = false;
}

void CQuorvaneDoc::OnFileNewWallet() {
    if (IsBusy()) {
        return;
    }
    if (!SaveChangesFirst(GetLangText(u"STR_NEWWALLET_WARNING"))) {
        return;
    }
    CNewWalletDlg dlg(m_dataLib, CAppFolders::AppDir() + QStringLiteral("Forms"), g_pMainFrame);
    if (dlg.DoModal() != IDOK) {
        return;
    }
    {
        CSettingsStore store;
        store.WriteText(QStringLiteral("OpenFile"), QString());
    }
    m_bItemFieldsEdited = false;
    if (g_pMainFrame != nullptr) {
        g_pMainFrame->ShowListView();
    }
    m_dataLib.newArchive(true, CStrConv::ToDL(dlg.m_strResult), kBuiltInFormsId, DLString(u"XMLFORMS"));
    m_bOpenFailed = false;
    m_archiveStamp = CFileStamp();
    OnNewDocument();
    ShowNewArchive();
}
