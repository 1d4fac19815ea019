#pragma once
// The edit form of the item view: one editable control per field of the
// current item, laid out like the read-only form. What the user changes stays
// in the controls until SaveFieldValues runs (the form's destruction, or the
// document before it saves or locks); only the controls the user changed are
// written, into the item looked up again by id. Image fields get a picture
// bar whose buttons change the item at once.

#include "CFieldFormBase.h"

#include <set>
#include <vector>

class CImageFieldBar;
class QButtonGroup;

class CItemFieldsEditDlg : public CFieldFormBase {
public:
    CItemFieldsEditDlg(CViewItem* view, QWidget* parent);
    ~CItemFieldsEditDlg() override;

    // Writes the changed controls into the item when changes are pending.
    void SaveFieldValues();

    struct RowControls {
        QWidget* label = nullptr;
        QWidget* value = nullptr;
        CImageFieldBar* bar = nullptr;
        int fieldId = 0;
        int type = 0;
    };
    const std::vector<RowControls>& Controls() const { return m_controls; }
    // The control that takes the focus when the form is shown (the first
    // text, password or picture-name edit), or null.
    QWidget* FirstFocusWidget() const;

protected:
    FieldLayout::Result ComputeLayout(const FieldLayout::Geometry& g) override;
    void ApplyLayout(const FieldLayout::Result& r, bool first) override;

private:
    void CreateFieldControls();
    void OnChange(int fieldId);
    void GetControlValue(const RowControls& row, class Item* item);

    int m_nItemId = 0;
    std::vector<RowControls> m_controls;
    std::set<int> m_changedFields;
};
