#pragma once
// The forms manager: adds, renames and deletes the forms of the open archive,
// and the fields of the current form (names, types, order, and the type's own
// properties in an embedded panel). Every change goes straight into the
// archive's records inside one forms edit of the data library: begun when the
// dialog initialises, committed on OK (the items of deleted forms go then,
// with their tree nodes), cancelled on Cancel (everything comes back).
//
// Records are looked up by id whenever they are needed: a form deletion frees
// the form and its fields, and the edit's end replaces or frees them all.
//
// Controls (object names): "list1038" forms, "btn1039" add form, "btn1040"
// delete form, "ok", "cancel", "group1053", "list1043" fields, "btn1051" add
// field, "btn1050" delete field, "btn1052" up, "btn1049" down, "static1114"
// panel label, "static1113", "static1115"; the type chooser "CComboEx".

#include "CDialog.h"

#include <QString>

class CComboEx;
class CLabelEditList;
class CNotifyListCtrl;
class CTipButton;
class DataLib;
class Field;
class Form;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

class CFormManagerDlg : public CDialog {
public:
    // Context-menu commands.
    enum : int {
        ID_ADDFIELD = 32924,
        ID_FIELDUP = 32812,
        ID_FIELDDOWN = 32813,
        ID_DELETEFIELD = 32814,
        ID_RENAMEFIELD = 32777,
        ID_TYPE_TEXTBOX = 32821,
        ID_TYPE_PASSWORD = 32822,
        ID_TYPE_CHECKBOX = 32823,
        ID_TYPE_COMBOBOX = 32824,
        ID_TYPE_RADIOBUTTON = 32825,
        ID_TYPE_IMAGE = 32827,
    };

    CFormManagerDlg(DataLib& lib, QWidget* parent = nullptr);
    ~CFormManagerDlg() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Handlers (public for the tests' scripts).
    void OnAddForm();
    void OnDeleteForm();
    void OnAddField();
    void OnDeleteField();
    void OnFieldUp();
    void OnFieldDown();
    void OnFieldTypeChange();
    void OnClickFields(const QPoint& pos);
    // The context menu of the fields list at a point of its viewport; nullptr
    // when the point is on no row. The caller runs it (exec) or scripts it.
    QMenu* MakeFieldMenu(const QPoint& pos);
    void OnMenuCommand(int nId);
    void OnListScrolled();

    // The type name of a field type ("Unknown" outside 1 to 6).
    static QString TypeName(int type);

    int m_nNewType = 0;
    bool m_bDeletingField = false;
    bool m_bAddingField = false;
    bool m_bAddingForm = false;
    int m_nCurField = -1;
    int m_nCurFieldId = 0;
    int m_nCurForm = -1;
    int m_nCurFormId = 0;
    QString m_strNewName;
    CDialog* m_pPropertyPanel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    QTreeWidget* FormsList() const { return m_pForms; }
    QTreeWidget* FieldsList() const;
    CComboEx* TypeCombo() const { return m_pTypeCombo; }
    CLabelEditList* FormLabels() const { return m_pFormLabels; }
    CLabelEditList* FieldLabels() const { return m_pFieldLabels; }

private:
    Form* CurForm() const;
    Field* CurField() const;
    void SelectForm(int row);
    void SelectField(int row);
    void OnFormRowChanged(int row);
    void OnFieldRowChanged(int row);
    bool OnEndLabelEditForms(int row, const QString* text);
    bool OnEndLabelEditFields(int row, const QString* text);
    void OnStartLabelEdit(int which);
    bool CommitLabelEdits();
    // When the current form is used by locked items and no password is held,
    // asks for it first (their values count only once deciphered); false
    // when the user declines, and the deletion must not go on.
    bool PasswordForLockedUses();
    void FillFieldList(int formId);
    void ClearFieldList();
    void AddFieldRow(int row, const Field* field);
    void UpdateFieldButtons();
    void ShowPropertyPanel();
    void DestroyPanel();
    static void HideOwnLabel(CDialog* panel);
    void FitPanelArea();
    void SetFieldType();
    void MoveField(int delta);
    int SortedFormRow(const QString& text) const;
    int InsertFormRowSorted(const QString& text, int id);
    // Moves a named row to its place in the sorted list; it stays the current form.
    void SortFormRow(QTreeWidgetItem* item);
    QString FormUses(Form* form) const;
    static QString FieldUses(const Field* field);
    // The use counts shown for every form and for the current form's fields,
    // counted anew.
    void RefreshUses();
    static int FindRowNoCase(const QTreeWidget* list, const QString& text);
    void FitColumns();

    DataLib& m_lib;
    bool m_bClosed = false;
    bool m_bRefused = false;
    QLabel* m_pFormsLabel;
    QTreeWidget* m_pForms;
    QPushButton* m_pAddForm;
    QPushButton* m_pDeleteForm;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
    QGroupBox* m_pGroup;
    QLabel* m_pFieldsLabel;
    CNotifyListCtrl* m_pFields;
    CTipButton* m_pAddField;
    CTipButton* m_pDeleteField;
    CTipButton* m_pUp;
    CTipButton* m_pDown;
    QLabel* m_pPanelLabel;
    QWidget* m_pPanelArea;
    QVBoxLayout* m_pPanelLayout;
    CComboEx* m_pTypeCombo;
    CLabelEditList* m_pFormLabels;
    CLabelEditList* m_pFieldLabels;
};
