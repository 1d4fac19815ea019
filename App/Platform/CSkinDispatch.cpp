#include "CSkinDispatch.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

CSkinDispatch* g_pSkin = nullptr;

CSkinDispatch::CSkinDispatch() = default;

CSkinDispatch::~CSkinDispatch() {
    if (g_pSkin == this) {
        g_pSkin = nullptr;
    }
}

void CSkinDispatch::SetStartMode(long mode) {
    m_log << QStringLiteral("SetStartMode %1").arg(mode);
}

void CSkinDispatch::Start(long value) {
    m_log << QStringLiteral("Start %1").arg(value);
}

void CSkinDispatch::LoadSkinFile(const QString& path) {
    QString p = path;
    p.replace(u'\\', u'/');
    m_log << QStringLiteral("LoadSkinFile ") + p;
    m_loadedPath.clear();
    m_styleSheet.clear();
    QFile f(p);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSkinBytes) {
        return;
    }
    m_styleSheet = QString::fromUtf8(f.read(kMaxSkinBytes));
    m_loadedPath = p;
}

void CSkinDispatch::ActivateSkin() {
    m_log << QStringLiteral("ActivateSkin");
    if (m_loadedPath.isEmpty() || qApp == nullptr) {
        return;
    }
    qApp->setStyleSheet(m_styleSheet);
    m_bActive = true;
}

void CSkinDispatch::ClearSkin() {
    m_log << QStringLiteral("ClearSkin");
    if (qApp != nullptr && m_bActive) {
        qApp->setStyleSheet(QString());
    }
    m_bActive = false;
}

void CSkinDispatch::Refresh(long value) {
    m_log << QStringLiteral("Refresh %1").arg(value);
    // setStyleSheet already re-polished every widget; repaint what is shown.
    if (qApp == nullptr) {
        return;
    }
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (w->isVisible()) {
            w->update();
        }
    }
}

void CSkinDispatch::SkinWindow(QWidget*, long) {}

void CSkinDispatch::SkinView(QWidget*, long) {}

void CSkinDispatch::UpdateWindowSkin(QWidget*) {}
