/*
 * Keeps one loaded skin: its style sheet text, two colour tables parsed from its RowColors and
 * LinkColors rules, and whether the sheet is applied to the application now. LoadSkinFile replaces
 * all of this, while ActivateSkin and ClearSkin only apply or remove the sheet. A failed load
 * therefore leaves an earlier active sheet applied, while RowColor and LinkColor then answer
 * invalid colours. SetStartMode, Start, LoadSkinFile, ActivateSkin, ClearSkin and Refresh each add
 * a line to the call log before doing anything else.
 */
#include "CSkinDispatch.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QRegularExpression>
#include <QWidget>

CSkinDispatch* g_pSkin = nullptr;

namespace {
// The colour declarations of one of the style sheet's own rules
// ("RowColors { ... }", "LinkColors { ... }").
QHash<QString, QColor> ParseColorRule(QString sheet, const QString& name) {
    QHash<QString, QColor> colors;
    // Comments are removed first, so a commented-out rule cannot match.
    sheet.remove(
        QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    // The rule's name must begin the sheet or follow whitespace or '}', so "XRowColors {" does not
    // match; the body runs up to the first '}'.
    const QRegularExpression rule(QStringLiteral("(?:^|[\\s}])") + name +
                                  QStringLiteral("\\s*\\{([^}]*)\\}"));
    const QRegularExpressionMatch m = rule.match(sheet);
    if (!m.hasMatch()) {
        return colors;
    }
    // A declaration with no colon, or with a value QColor cannot read, is skipped. Keys are
    // lower-cased, so "Background: #22262b" is stored as "background"; a key given twice keeps its
    // last colour.
    const QStringList declarations = m.captured(1).split(u';', Qt::SkipEmptyParts);
    for (const QString& d : declarations) {
        const qsizetype colon = d.indexOf(u':');
        if (colon < 0) {
            continue;
        }
        const QColor c = QColor::fromString(d.mid(colon + 1).trimmed());
        if (c.isValid()) {
            colors.insert(d.left(colon).trimmed().toLower(), c);
        }
    }
    return colors;
}
} // namespace

CSkinDispatch::CSkinDispatch() = default;

CSkinDispatch::~CSkinDispatch() {
    // The global is cleared only when it points to this engine.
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
    // The old skin is dropped before the file is opened, so a failed load leaves nothing loaded.
    m_loadedPath.clear();
    m_styleSheet.clear();
    m_rowColors.clear();
    m_linkColors.clear();
    QFile f(p);
    // A file larger than the limit is refused, and at most the limit is read even if the file
    // grows after the size check.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxSkinBytes) {
        return;
    }
    m_styleSheet = QString::fromUtf8(f.read(kMaxSkinBytes));
    m_rowColors = ParseColorRule(m_styleSheet, QStringLiteral("RowColors"));
    m_linkColors = ParseColorRule(m_styleSheet, QStringLiteral("LinkColors"));
    m_loadedPath = p;
}

void CSkinDispatch::ActivateSkin() {
    m_log << QStringLiteral("ActivateSkin");
    // Nothing is applied when no load succeeded or no application object exists; m_bActive stays
    // as it was.
    if (m_loadedPath.isEmpty() || qApp == nullptr) {
        return;
    }
    qApp->setStyleSheet(m_styleSheet);
    m_bActive = true;
}

void CSkinDispatch::ClearSkin() {
    m_log << QStringLiteral("ClearSkin");
    // The application's sheet is removed only when this engine applied it.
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
        // Only visible top-level windows are repainted; update() schedules the repaint rather than
        // drawing now.
        if (w->isVisible()) {
            w->update();
        }
    }
}

void CSkinDispatch::SetOwnColours(QWidget* widget, const QColor& text, const QColor& ground) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Window, ground);
    widget->setPalette(pal);
    // An ID selector built from the object name. QColor::name gives "#rrggbb", so any alpha in the
    // colours is dropped from the sheet but kept in the palette.
    widget->setStyleSheet(QStringLiteral("#%1 { color: %2; background-color: %3; }")
                              .arg(widget->objectName(), text.name(), ground.name()));
}

void CSkinDispatch::SkinWindow(QWidget*, long) {}

void CSkinDispatch::SkinView(QWidget*, long) {}

void CSkinDispatch::UpdateWindowSkin(QWidget*) {}

QColor CSkinDispatch::RowColor(const QString& name) const {
    // Invalid when no skin is active or the rule lacks that name (QHash::value then returns a
    // default QColor).
    return m_bActive ? m_rowColors.value(name) : QColor();
}

QColor CSkinDispatch::LinkColor(const QString& name) const {
    return m_bActive ? m_linkColors.value(name) : QColor();
}
