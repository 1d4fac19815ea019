#pragma once
// Names a new item and picks its form; on OK the item is made in the
// category the selection designates (icon from the category; fonts and
// background from the options) and the tree selects it for editing. An item
// the archive refuses is freed and reported; the tree hears nothing of it.
//
// Controls (object names): "static1099" + "edit1002" name, "static1100" +
// "combo1001" form, "ok", "cancel".

#include "CDialog.h"

class CQuorvaneDoc;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CNewItemDlg : public CDialog {
public:
    explicit CNewItemDlg(CQuorvaneDoc& doc, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;

    QString m_strName;
    int m_nTargetCategoryId = 0;
    int m_nItemId = 0; // the new item's id after OK

private:
    void UpdateOK();

    CQuorvaneDoc& m_doc;
    QLabel* m_pLblName;
    QLineEdit* m_pName;
    QLabel* m_pLblForm;
    QComboBox* m_pForm;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
};
