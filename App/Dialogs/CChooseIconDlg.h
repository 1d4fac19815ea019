#pragma once
// Lets the user pick one of the program's icons (index n is the image list's
// entry n). On OK (or a double click on an entry) m_nIcon holds the choice;
// with nothing selected the dialog stays open.
//
// Controls (object names): "static1117", "list1009", "ok", "cancel".

#include "CDialog.h"

#include <QIcon>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class CChooseIconDlg : public CDialog {
public:
    static constexpr int kIconCount = 93;

    CChooseIconDlg(const std::vector<QIcon>& images, int icon, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    void OnOK() override;

    int m_nIcon;

private:
    const std::vector<QIcon>& m_images;
    QLabel* m_pLabel;
    QListWidget* m_pList;
    QPushButton* m_pOK;
    QPushButton* m_pCancel;
};
