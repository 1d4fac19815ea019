#pragma once
// Asks which forms a new archive starts with: every forms file of the
// program's "Forms" folder under the language name it declares, and the
// built-in forms ("English (Default)", selected at first). On OK m_strResult
// holds the chosen file's full path or the text "English (Default)".
//
// Entries are told apart by their item data (a forms-list index, or -1 for
// the built-in forms), never by their text: a forms file may declare the
// name "English (Default)" too.
//
// Controls (object names): "combo1020", "static1019", "ok", "cancel".

#include "CDialog.h"
#include "DLArray.h"
#include "DLFormsFileInfo.h"

class DataLib;
class QComboBox;
class QLabel;
class QPushButton;

class CNewWalletDlg : public CDialog {
public:
    static constexpr const char* kBuiltInName = "English (Default)";

    CNewWalletDlg(DataLib& lib, const QString& formsFolder, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;

    QComboBox* Combo() const { return m_pCombo; }

    QString m_strResult;

private:
    DataLib& m_lib;
    QString m_strFormsFolder;
    DLArray<DLFormsFileInfo> m_files;
    QComboBox* m_pCombo;
    QLabel* m_pLabel;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
};
