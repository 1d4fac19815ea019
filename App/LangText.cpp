#include "LangText.h"

DLLang& g_Lang() {
    static DLLang table;
    return table;
}

QString GetLangText(const QString& key) {
    return CStrConv::ToQ(g_Lang().getText(CStrConv::ToDL(key)));
}

QString GetLangText(const char16_t* key) {
    return CStrConv::ToQ(g_Lang().getText(DLString(key)));
}

void GetFontDlgTexts(FontDlgTexts& texts) {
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
