// Archive commands: new, open, save, save as, exit.
#include "CQuorvaneDoc.h"

#include "CCmdUI.h"
#include "CFileDlg.h"
#include "CMainFrame.h"
#include "CMessageBox.h"
#include "CSaveProgressDlg.h"
#include "CStrConv.h"
#include "CommandIds.h"
#include "CommandText.h"
#include "LangText.h"

#include <QApplication>
#include <QPointer>
#include <QTreeWidget>

namespace {
const char16_t kArchiveFilter[] = u"Quorvane archiv file (*.arch)\0*.arch\0";
} // namespace

// ---------------------------------------------------------------- saving

int CQuorvaneDoc::DoSave(const QString& path) {
    BusyScope busy(this);
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (m_bItemFieldsEdited && m_fnStoreItemEdits) {
        m_fnStoreItemEdits();
    }
    int code = 0;
    if (path.isEmpty()) {
        code = m_dataLib.saveCurrent();
        if (code != 0) {
            CMessageBox::Show(g_pMainFrame, QStringLiteral("Error during save"), CMessageBox::AppTitle(),
                              MB_OK | MB_ICONERROR);
        }
    } else {
        code = m_dataLib.saveAs(CStrConv::ToDL(path));
        if (code != 0) {
            CMessageBox::Show(g_pMainFrame, QStringLiteral("Error during save as"), CMessageBox::AppTitle(),
                              MB_OK | MB_ICONERROR);
        }
    }
    if (code == 0) {
        m_bOpenFailed = false;
    }
    if (focus != nullptr) {
        focus->setFocus();
    }
    return code;
}

void CQuorvaneDoc::OnFileSave() {
    if (IsBusy()) {
        return;
    }
    if (m_dataLib.isNew() || m_bOpenFailed) {
        OnFileSaveAs();
        return;
    }
    QPointer<QWidget> focus = QApplication::focusWidget();
    m_dataLib.setProgressCallback(&CSaveProgressDlg::ProgressCallback);
    {
        CSaveProgressDlg dlg(m_dataLib, g_pMainFrame);
        dlg.Create();
        if (g_pMainFrame != nullptr) {
            g_pMainFrame->setEnabled(false);
        }
        DoSave(QString());
        m_dataLib.setProgressCallback(nullptr);
        m_dataLib.setProgressContext(nullptr);
        if (g_pMainFrame != nullptr) {
            g_pMainFrame->setEnabled(true);
        }
    }
    if (focus != nullptr) {
        focus->setFocus();
    }
}

void CQuorvaneDoc::OnFileSaveAs() {
    if (IsBusy()) {
        return;
    }
    CFileDlg fileDlg;
    if (!fileDlg.SaveFile(m_strOpenFile, kArchiveFilter, g_pMainFrame)) {
        return;
    }
    QString path = fileDlg.GetPathName();
    if (!path.toLower().contains(QStringLiteral(".arch"))) {
        path += QStringLiteral(".arch");
    }
    {
        CSaveProgressDlg dlg(m_dataLib, g_pMainFrame);
        dlg.Create();
        DoSave(path);
        m_dataLib.setProgressContext(nullptr);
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
