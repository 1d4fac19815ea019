#pragma once
// The global language table and the text look-up every window uses.
//
// g_Lang() is the table that look-ups read; it is made on first use (so no
// other global's construction order matters) and written only by
// CQuorvaneDoc::CopyLanguageToGlobal. GetLangText(key) answers the loaded
// language file's text, else the built-in English text, else "-undefined-".
// GetLangFormat(key, args...) is for texts used as format strings: a
// translation whose conversions differ from the built-in text is not used.

#include "CStrConv.h"
#include "DLLang.h"

#include <QString>

DLLang& g_Lang();

QString GetLangText(const QString& key);
QString GetLangText(const char16_t* key);

template <class... Args> QString GetLangFormat(const QString& key, const Args&... args) {
    return CStrConv::ToQ(g_Lang().formatText(CStrConv::ToDL(key), args...));
}

// Qt's own texts (the standard buttons of message boxes, Qt's dialogs) in
// the language of the global table: its LANGUAGE_LOCALE text names the locale
// ("de"), whose translations of Qt are loaded from Qt's translations folder.
// English, and a locale Qt has no translations for, leave Qt's English texts.
void ApplyQtTranslations();
// The locale of the Qt translations in force; empty for none.
QString QtTranslationsLocale();

// The 16 texts of the font and colour dialog, indexed as that dialog reads them.
struct FontDlgTexts {
    QString text[16];
};
void GetFontDlgTexts(FontDlgTexts& texts);
