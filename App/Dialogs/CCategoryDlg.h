#pragma once
// Creates a category (kModeNew, under the category the selection designates)
// or edits the current one (kModeProperties): name, icon, default form and
// protection. OK changes the archive and tells the tree; a category the
// archive refuses is freed and reported, and the tree hears nothing of it.
// In properties mode only what the user changed is written.
//
// Controls (object names): "static1111" + "edit1003" name, "static1112" +
// "combo1001" default form, "static1109" + "icon1008" icon, "chk1006"
// protect (a CWrapCheckBox; its box is Box()), "chk1007" apply, "ok",
// "cancel".

#include "CDialog.h"

class CQuorvaneDoc;
class CTipStatic;
class CWrapCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CCategoryDlg : public CDialog {
public:
    enum : int { kModeProperties = 1, kModeNew = 2 };

    CCategoryDlg(CQuorvaneDoc& doc, int mode, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;

    int m_nMode;
    int m_nParentId = 0;   // new: the parent; properties: the category's own parent
    int m_nCategoryId = 0; // properties: the category edited; new: the id made on OK
    int m_nIcon = 0;
    QString m_strName;

private:
    void UpdateOK();
    void OnChooseIcon();
    void OnProtect();
    void ShowIcon();
    bool Encrypted(int categoryId) const;

    CQuorvaneDoc& m_doc;
    bool m_bStartProtect = false;
    bool m_bStartApply = false;
    int m_nStartIcon = 0;
    int m_nStartForm = 0;

    QLabel* m_pLblName;
    QLineEdit* m_pName;
    QLabel* m_pLblForm;
    QComboBox* m_pForm;
    QLabel* m_pLblIcon;
    CTipStatic* m_pIcon;
    CWrapCheckBox* m_pProtect;
    CWrapCheckBox* m_pApply;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
};
