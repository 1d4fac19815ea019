#include "CAutoSaveDlg.h"

#include "CDialogLayout.h"
#include "CFlatButton.h"
#include "LangText.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CAutoSaveDlg::CAutoSaveDlg(QWidget* parent) : CDialog(parent) {
    setObjectName(QStringLiteral("CAutoSaveDlg"));
    // A caption bar without the system menu, so there is no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const CDialogUnits du = DialogUnits();
    m_pIcon = new QLabel(this);
    m_pIcon->setObjectName(QStringLiteral("static1048"));
    m_pIcon->setFixedSize(du.ToPixelsX(20), du.ToPixelsX(20));
    m_pText = new QLabel(this);
    m_pText->setObjectName(QStringLiteral("static1049"));
    m_pText->setWordWrap(true);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pText->setMinimumWidth(du.ToPixelsX(130));
    m_pTurnOff = new CFlatButton(QStringLiteral("&Turn off AutoSave"), this);
    m_pTurnOff->setObjectName(QStringLiteral("btn1125"));
    m_pTurnOff->setAutoDefault(false);
    m_pSaveAs = new CFlatButton(QStringLiteral("&Save As ..."), this);
    m_pSaveAs->setObjectName(QStringLiteral("btn1124"));
    m_pSaveAs->setAutoDefault(false);
    auto* message = new QHBoxLayout;
    message->addWidget(m_pIcon, 0, Qt::AlignTop);
    message->addSpacing(du.ToPixelsX(6));
    message->addWidget(m_pText, 1);
    auto* content = new QVBoxLayout;
    content->addLayout(message);
    content->addSpacing(du.ToPixelsY(6));
    content->addLayout(CDialogLayout::ButtonRow(du, {m_pTurnOff, m_pSaveAs}));
    CDialogLayout::Install(this, content, du, 171, 65);
    connect(m_pSaveAs, &QPushButton::clicked, this, [this] { EndDialog(kSaveAs); });
    connect(m_pTurnOff, &QPushButton::clicked, this, [this] { EndDialog(kTurnOff); });
}

bool CAutoSaveDlg::OnInitDialog() {
    setWindowTitle(GetLangText(u"STR_CAPTION_AUTOSAVE"));
    m_pText->setText(GetLangText(u"ID_BTN_STATIC_INFO"));
    m_pSaveAs->setText(GetLangText(u"ID_BTN_SAVEAS"));
    m_pTurnOff->setText(GetLangText(u"ID_BTN_TURNOFF"));
    const int side = DialogUnits().ToPixelsX(20);
    m_pIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
    return true;
}

void CAutoSaveDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
}
