#pragma once
// The three picture buttons of an image field in the edit form: attach a
// picture, save the picture to a file, remove it. They act on the item at
// once (looked up by id each time), not through the form's pending edits.

#include <QWidget>

class CTipButton;
class QLineEdit;

class CImageFieldBar : public QWidget {
public:
    // nameEdit: the row's picture-name edit, which the bar keeps up to date.
    CImageFieldBar(int fieldId, QLineEdit* nameEdit, QWidget* parent);

    void UpdateButtons(bool bHasPicture);
    void OnAdd();
    void OnSaveAs();
    void OnDelete();

    CTipButton* AddButton() const { return m_pAdd; }
    CTipButton* SaveAsButton() const { return m_pSaveAs; }
    CTipButton* DeleteButton() const { return m_pDelete; }

private:
    int m_nFieldId;
    QLineEdit* m_pNameEdit;
    CTipButton* m_pAdd;
    CTipButton* m_pSaveAs;
    CTipButton* m_pDelete;
};
