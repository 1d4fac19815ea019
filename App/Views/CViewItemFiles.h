#pragma once
// The lower pane of the item layout: the files attached to the current item
// (not the pictures of image fields, not the sound) with their sizes, and
// buttons to add a file, save the selected one to disk or remove it from the
// item. Rows are sorted by name; each row keeps its file's id. Nothing is
// listed while the item is locked.

#include "CView.h"

#include <QWidget>

#include <cstdint>

class CNotifyListCtrl;
class QPushButton;
class QTreeWidgetItem;

class CViewItemFiles : public QWidget, public CView {
public:
    explicit CViewItemFiles(QWidget* parent = nullptr);
    ~CViewItemFiles() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, long lHint, void* pHint) override;
    void Refresh() { OnUpdate(nullptr, 0, nullptr); }
    // Buttons, column titles and dates in the new language; the rows, the
    // selection and the focus stay.
    void OnLanguageChanged() override;
    void UpdateButtons(bool bHaveSelection, bool bItemLocked);

    void OnAdd();
    void OnRemove();
    void OnSaveAs();

    CNotifyListCtrl* List() const { return m_pList; }
    QPushButton* AddButton() const { return m_pAdd; }
    QPushButton* SaveAsButton() const { return m_pSaveAs; }
    QPushButton* RemoveButton() const { return m_pRemove; }
    int SelectedFileId() const { return m_nSelectedFileId; }

    // "%.2f" of stored / plain in percent; "0.00" for an empty file.
    static QString RatioText(uint32_t storedSize, uint32_t plainSize);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelectionChanged();
    void LayoutControls();
    void FitButtons();
    void SetTexts();

    CNotifyListCtrl* m_pList;
    QPushButton* m_pSaveAs;
    QPushButton* m_pRemove;
    QPushButton* m_pAdd;
    int m_nSelectedFileId = 0;
    bool m_bInitialised = false;
};
