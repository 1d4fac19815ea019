#include "CAboutDlg.h"

#include "CAppInfo.h"
#include "CColorRef.h"
#include "CLinkStatic.h"
#include "CResources.h"
#include "CSkinDispatch.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(parent) {
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("About Quorvane"));
    const CDialogUnits du = DialogUnits();
    setFixedSize(du.ToPixelsX(235), du.ToPixelsY(74));
    auto* icon = new QLabel(this);
    icon->setPixmap(CResources::FrameIcon().pixmap(32, 32));
    icon->setGeometry(QRect(du.MapDialogRect(5, 9, 0, 0).topLeft(), QSize(32, 32)));
    auto text = [this, &du](const QString& t, int x, int y, int w) {
        auto* label = new QLabel(t, this);
        label->setGeometry(du.MapDialogRect(x, y, w, 8));
        return label;
    };
    text(QStringLiteral("Quorvane Version "), 41, 7, 70);
    m_pVersion = text(QString(), 111, 7, 60);
    m_pVersion->setObjectName(QStringLiteral("static1084"));
    // Below the OK button's bottom edge (it reaches down to 21), which the
    // line passes under.
    text(QStringLiteral("Your private records, kept in one archive."), 41, 21, 190);
    text(QStringLiteral("Contact"), 41, 34, 28);
    m_pMail = new CLinkStatic(QString(), this);
    m_pMail->setObjectName(QStringLiteral("link1083"));
    m_pMail->setText(CAppInfo::SupportMail());
    m_pMail->setGeometry(du.MapDialogRect(69, 34, 90, 9));
    // The address is as wide as its text; "for support" follows it.
    m_pMail->resize(m_pMail->fontMetrics().horizontalAdvance(m_pMail->text()) + 2, m_pMail->height());
    QLabel* after = text(QStringLiteral("for support"), 160, 34, 50);
    after->move(std::max(after->x(), m_pMail->geometry().right() + du.ToPixelsX(3)), after->y());
    m_pWeb = new CLinkStatic(QString(), this);
    m_pWeb->setObjectName(QStringLiteral("link1082"));
    m_pWeb->setText(CAppInfo::WebSite());
    m_pWeb->setGeometry(du.MapDialogRect(41, 49, 154, 11));
    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setObjectName(QStringLiteral("ok"));
    m_pOK->setDefault(true);
    m_pOK->setGeometry(du.MapDialogRect(178, 7, 50, 14));
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
}

bool CAboutDlg::OnInitDialog() {
    m_pVersion->setText(CAppInfo::Version());
    m_pMail->SetURL(CAppInfo::SupportMailUrl().toString());
    m_pMail->SetUnderline(1);
    m_pWeb->SetURL(CAppInfo::WebPageUrl().toString());
    m_pWeb->SetUnderline(1);
    // A dark skin names link colours that show on its ground.
    if (g_pSkin != nullptr) {
        for (CLinkStatic* link : {m_pMail, m_pWeb}) {
            if (const QColor c = g_pSkin->LinkColor(QStringLiteral("link")); c.isValid()) {
                link->SetLinkColour(CColorRef::FromQColor(c));
            }
            if (const QColor c = g_pSkin->LinkColor(QStringLiteral("visited")); c.isValid()) {
                link->SetVisitedColour(CColorRef::FromQColor(c));
            }
            if (const QColor c = g_pSkin->LinkColor(QStringLiteral("hover")); c.isValid()) {
                link->SetHoverColour(CColorRef::FromQColor(c));
            }
        }
    }
    return true;
}
