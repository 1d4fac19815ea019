#include "CViewCategoryLock.h"

#include "CColorRef.h"

#include "CDialogUnits.h"
#include "CQuorvaneDoc.h"
#include "CSkinDispatch.h"
#include "LangText.h"

#include <QLabel>

CViewCategoryLock::CViewCategoryLock(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CViewCategoryLock"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(17);
    setFont(f);
    m_pStatic = new QLabel(QStringLiteral("Category is lock"), this);
    m_pStatic->setObjectName(QStringLiteral("static1022"));
    m_pStatic->setAlignment(Qt::AlignCenter);
    const CDialogUnits du(f);
    m_pStatic->setFixedSize(du.ToPixelsX(120), du.ToPixelsY(8));
    setAutoFillBackground(true);
    m_pStatic->setAutoFillBackground(true);
}

void CViewCategoryLock::OnInitialUpdate() {
    CQuorvaneDoc* doc = g_pDoc;
    if (doc != nullptr) {
        if (g_pSkin != nullptr && doc->m_strSkinName != COptions::NoSkinName()) {
            g_pSkin->SkinView(this, 1);
        }
        QPalette p = palette();
        const QColor bg = CColorRef::ToQColor(doc->ShownColor(&COptions::m_clrBackGround));
        p.setColor(QPalette::Window, bg);
        setPalette(p);
        m_pStatic->setPalette(p);
    }
    m_pStatic->setText(GetLangText(u"STR_SHOWLOCK_CATEGORYLOCK"));
    Centre();
}

void CViewCategoryLock::OnLanguageChanged() {
    m_pStatic->setText(GetLangText(u"STR_SHOWLOCK_CATEGORYLOCK"));
    Centre();
}

void CViewCategoryLock::Centre() {
    m_pStatic->move(width() / 2 - m_pStatic->width() / 2, height() / 2 - m_pStatic->height() / 2);
}

void CViewCategoryLock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Centre();
}
