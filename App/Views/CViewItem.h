#pragma once
// The upper pane of the item layout: the current item's name over one of two
// field forms, read-only (CItemFieldsShowDlg) or editable
// (CItemFieldsEditDlg). The view decides whether the item may be shown at
// all (the lock gate, evaluated before anything of the item is listed or
// played), switches between view and edit mode, applies the label placement,
// shows or hides passwords, adds files to the item and renames it from the
// title. Every update builds the current form again from the item, which is
// looked up by id (the document's current item id).

#include "CView.h"
#include "DLArray.h"

#include <QLabel>
#include <QWidget>

class CItemFieldsEditDlg;
class CItemFieldsShowDlg;
class CViewItemFiles;
class Field;
class Item;
class QLineEdit;

// The item's name over the form: centred while it fits. A longer name is
// drawn from its start and cut with an ellipsis at its end, where a centred
// text would lose both its ends.
class CItemTitleLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The text as drawn at the label's current width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CViewItem : public QWidget, public CView {
public:
    explicit CViewItem(QWidget* parent = nullptr);
    ~CViewItem() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, long lHint, void* pHint) override;
    // The lock notice's text; the item's fields are the form's, not the language's.
    void OnLanguageChanged() override;

    void ShowItem();
    void EditItem();
    void DestroyForms();
    void Rebuild();
    int MeasureLabelWidth() const;
    void ShowFilesPane();

    // Commands of the view.
    void OnEditToggle();
    void OnPlacement(int placement);
    void OnShowHidePasswords();
    void OnAddFile();
    void OnPlacementDropDown();

    // The fields an item shows: its form's, or its own when the form is gone.
    static DLArray<Field*> FieldsOf(Item* item);
    // The item may not be shown: it is not plain and the archive holds no
    // password or still holds locked items (also true when it is gone).
    static bool IsItemLocked(int itemId);

    QLabel* LockNotice() const { return m_pLockNotice; }
    CItemTitleLabel* TitleStatic() const { return m_pTitleStatic; }
    QLineEdit* TitleEdit() const { return m_pTitleEdit; }
    CItemFieldsShowDlg* ShowDlg() const { return m_pShowDlg; }
    CItemFieldsEditDlg* EditDlg() const { return m_pEditDlg; }

    int m_nLabelWidth = 15;
    bool m_bEditMode = false;
    bool m_bFirstUpdate = false;
    bool m_bShowFormUp = false;
    bool m_bEditFormUp = false;
    bool m_bSettingTitle = false;
    bool m_bShowPasswords = false;
    bool m_bHasPasswordField = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void RegisterCommands();
    void EnterLocked();
    void CentreNotice();
    void PlaceForm(QWidget* title, QWidget* form);
    void OnTitleChanged(const QString& text);
    void ApplyBackground();
    static CViewItemFiles* FilesView();

    QLabel* m_pLockNotice;
    CItemTitleLabel* m_pTitleStatic = nullptr;
    QLineEdit* m_pTitleEdit = nullptr;
    CItemFieldsShowDlg* m_pShowDlg = nullptr;
    CItemFieldsEditDlg* m_pEditDlg = nullptr;
};
