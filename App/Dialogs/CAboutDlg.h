#pragma once
// The About box: the program version and two links (support mail, web
// page). Its texts are fixed English: nothing here comes from the language
// table, so the version reads the same in every language.
//
// Controls (object names): "static1084" (version), "link1083" (mail),
// "link1082" (web), "ok".

#include "CDialog.h"

class CLinkStatic;
class QLabel;
class QPushButton;

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    bool OnInitDialog() override;

    QLabel* Version() const { return m_pVersion; }
    CLinkStatic* MailLink() const { return m_pMail; }
    CLinkStatic* WebLink() const { return m_pWeb; }

private:
    QLabel* m_pVersion;
    CLinkStatic* m_pMail;
    CLinkStatic* m_pWeb;
    QPushButton* m_pOK;
};
