#pragma once
// Panel of the forms manager for a text or password field: how many lines the
// field shows, 1 to 50, stepped with the arrows or typed. Every change is
// stored into the field at once.
//
// Controls (object names): "static1116", "spin1051".

#include "CDialog.h"

class Field;
class QLabel;
class QSpinBox;

class CTextLinesDlg : public CDialog {
public:
    explicit CTextLinesDlg(QWidget* parent = nullptr);
    ~CTextLinesDlg() override;
    bool OnInitDialog() override;
    // An embedded panel: Enter and Escape belong to the dialog around it.
    void OnOK() override {}
    void OnCancel() override {}

    Field* m_pField = nullptr;

    QSpinBox* Spin() const { return m_pSpin; }

private:
    void OnDeltaPosLines(int value);

    QLabel* m_pLabel;
    QSpinBox* m_pSpin;
};
