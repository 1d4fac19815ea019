#pragma once
// Panel of the forms manager for a combo-box or radio-button field: its list
// of choices. Rows are added, renamed, deleted and moved in the list; after
// every accepted change the rows are stored into the field as its choices,
// and item values that are no longer a choice are emptied where the field
// allows only its choices.
//
// Controls (object names): "static1114", "list1052", "btn1051" add,
// "btn1050" delete, "btn1053" up, "btn1049" down.

#include "CDialog.h"

class CLabelEditList;
class CTipButton;
class Field;
class QLabel;
class QTreeWidget;

class CFieldValuesDlg : public CDialog {
public:
    explicit CFieldValuesDlg(QWidget* parent = nullptr);
    ~CFieldValuesDlg() override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    void OnAdd();
    void OnDelete();
    void OnUp();
    void OnDown();
    // Ends a label edit that is still open (before the panel goes away).
    void FinishEditing();

    Field* m_pField = nullptr;
    int m_nCurValue = -1;
    bool m_bAdding = false;
    QString m_strNewValue;

    QTreeWidget* List() const { return m_pList; }
    CLabelEditList* Labels() const { return m_pLabels; }

private:
    bool OnEndLabelEdit(int row, const QString* text);
    void OnCurrentRow(int row);
    void OnStartLabelEdit();
    void SelectRow(int row);
    void Move(int delta);
    void StoreValues();
    // Ends an open label edit; false when its text was refused.
    bool CommitEdit();
    int FindRowNoCase(const QString& text) const;

    QLabel* m_pLabel;
    QTreeWidget* m_pList;
    CTipButton* m_pAdd;
    CTipButton* m_pDelete;
    CTipButton* m_pUp;
    CTipButton* m_pDown;
    CLabelEditList* m_pLabels;
    bool m_bRefused = false;
};
