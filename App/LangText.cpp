/*
 * Serves the global language table and its look-ups, and keeps Qt's own translator in step with
 * the table's LANGUAGE_LOCALE text. The table and the Qt translator state are each a
 * function-local static, made on the first call. ApplyQtTranslations does nothing while no
 * application object exists, so it must be called again once one does.
 */
#include "LangText.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

DLLang& g_Lang() {
    static DLLang table;
    return table;
}

QString GetLangText(const QString& key) {
    // The key and the answer pass through CStrConv between QString and the table's DLString type.
    return CStrConv::ToQ(g_Lang().getText(CStrConv::ToDL(key)));
}

QString GetLangText(const char16_t* key) {
    return CStrConv::ToQ(g_Lang().getText(DLString(key)));
}

namespace {
struct QtTranslations {
    std::unique_ptr<QTranslator> translator;
    QString locale;
};
QtTranslations& QtTexts() {
    static QtTranslations q;
    return q;
}
} // namespace

void ApplyQtTranslations() {
    QtTranslations& q = QtTexts();
    // The text comes from a language file: it only ever names a locale, and
    // QTranslator builds the file name from that locale's own name.
    const QLocale locale(GetLangText(u"LANGUAGE_LOCALE").trimmed());
    // English and the C locale need no Qt translation; both map to an empty name, which means none
    // installed.
    const bool english = locale.language() == QLocale::English || locale.language() == QLocale::C;
    const QString name = english ? QString() : locale.name();
    // Nothing changes when the wanted locale is already in force, including English with nothing
    // installed.
    if (name == q.locale || QCoreApplication::instance() == nullptr) {
        return;
    }
    if (q.translator != nullptr) {
        QCoreApplication::removeTranslator(q.translator.get());
        q.translator.reset();
    }
    // The old translator is gone from here on, so if loading fails below the locale stays empty
    // and a later call tries again.
    q.locale.clear();
    if (name.isEmpty()) {
        return;
    }
    auto translator = std::make_unique<QTranslator>();
    // Loads "qtbase_<locale>" from Qt's translations folder; the translator is kept only when both
    // loading and installing succeed.
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get())) {
        q.translator = std::move(translator);
        q.locale = name;
    }
}

QString QtTranslationsLocale() {
    return QtTexts().locale;
}

void GetFontDlgTexts(FontDlgTexts& texts) {
    // The order of these keys is the index order of FontDlgTexts::text.
    static const char16_t* const kKeys[16] = {
        u"STR_FONT_ERROR_VALUEISNOTVALID",
        u"ID_COLOR_AUTOMATICCOLOR",
        u"ID_COLOR_MORECOLOR",
        u"ID_GRP_FONT",
        u"ID_GRP_PREVIEW",
        u"ID_GRP_STYLES",
        u"ID_GRP_COLOR",
        u"ID_STATIC_NAME",
        u"ID_STATIC_SIZE",
        u"ID_STATIC_CHOOSECOLOR",
        u"ID_BTN_OK",
        u"ID_BTN_CANCEL",
        u"ID_CHK_BOLD",
        u"ID_CHK_ITALIC",
        u"ID_CHK_UNDERLINE",
        u"ID_CHK_STRIKEOUT",
    };
    for (int i = 0; i < 16; ++i) {
        texts.text[i] = GetLangText(kKeys[i]);
    }
}
