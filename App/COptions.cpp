#include "COptions.h"

#include "CSettingsStore.h"

#include <array>
#include <cstdint>
#include <cstring>

const char* const COptions::kNames[kOptionCount] = {
    "OpenFile",
    "Skin name",
    "PicResize",
    "ViewItemFileSize",
    "AutoSave",
    "AutoSaveMinutes",
    "AutoLock",
    "AutoLockMinutes",
    "ViewTreeSize",
    "ViewListMode",
    "rcWindowLeft",
    "rcWindowRight",
    "rcWindowTop",
    "rcWindowBottom",
    "ColorBackGround",
    "ColorBgSel",
    "ColorTextEncrypt",
    "ColorTextItem",
    "ColorTextCategory",
    "LanguageName",
    "ColorPreddefItemBg",
    "ColorPreddefItemValue",
    "ColorPreddefItemField",
    "FontPreddefFieldSize",
    "FontPreddefFieldEffect",
    "FontPreddefValueSize",
    "FontPreddefValueEffect",
    "FontPreddefValueName",
    "FontPreddefFieldName",
};

namespace {
enum class Kind { Text, Flag, Int, Color };

// Where each stored value lives, in read order (parallel to kNames).
struct Binding {
    Kind kind;
    QString* text = nullptr;
    bool* flag = nullptr;
    int* number = nullptr;
    COLORREF* color = nullptr;
};

std::array<Binding, COptions::kOptionCount> Bind(COptions& o) {
    return {{
        {Kind::Text, &o.m_strOpenFile},
        {Kind::Text, &o.m_strSkinName},
        {Kind::Flag, nullptr, &o.m_bPicResize},
        {Kind::Int, nullptr, nullptr, &o.m_nViewItemFileSize},
        {Kind::Flag, nullptr, &o.m_bAutoSave},
        {Kind::Int, nullptr, nullptr, &o.m_nAutoSaveMinutes},
        {Kind::Flag, nullptr, &o.m_bAutoLock},
        {Kind::Int, nullptr, nullptr, &o.m_nAutoLockMinutes},
        {Kind::Int, nullptr, nullptr, &o.m_nViewTreeSize},
        {Kind::Int, nullptr, nullptr, &o.m_nViewListMode},
        {Kind::Int, nullptr, nullptr, &o.m_rcWindow.left},
        {Kind::Int, nullptr, nullptr, &o.m_rcWindow.right},
        {Kind::Int, nullptr, nullptr, &o.m_rcWindow.top},
        {Kind::Int, nullptr, nullptr, &o.m_rcWindow.bottom},
        {Kind::Color, nullptr, nullptr, nullptr, &o.m_clrBackGround},
        {Kind::Color, nullptr, nullptr, nullptr, &o.m_clrBgSel},
        {Kind::Color, nullptr, nullptr, nullptr, &o.m_clrTextEncrypt},
        {Kind::Color, nullptr, nullptr, nullptr, &o.m_clrTextItem},
        {Kind::Color, nullptr, nullptr, nullptr, &o.m_clrTextCategory},
        {Kind::Text, &o.m_strLanguageName},
        {Kind::Color, nullptr, nullptr, nullptr, &o.m_clrPreddefItemBg},
        {Kind::Color, nullptr, nullptr, nullptr, &o.m_fontPreddefValue.color},
        {Kind::Color, nullptr, nullptr, nullptr, &o.m_fontPreddefField.color},
        {Kind::Int, nullptr, nullptr, &o.m_fontPreddefField.size},
        {Kind::Int, nullptr, nullptr, &o.m_fontPreddefField.effect},
        {Kind::Int, nullptr, nullptr, &o.m_fontPreddefValue.size},
        {Kind::Int, nullptr, nullptr, &o.m_fontPreddefValue.effect},
        {Kind::Text, &o.m_fontPreddefValue.face},
        {Kind::Text, &o.m_fontPreddefField.face},
    }};
}

int IndexOf(const char* name) {
    for (int i = 0; i < COptions::kOptionCount; ++i) {
        if (std::strcmp(COptions::kNames[i], name) == 0) {
            return i;
        }
    }
    return -1;
}

void WriteOne(CSettingsStore& store, const Binding& b, const char* name) {
    const QString key = QString::fromLatin1(name);
    switch (b.kind) {
    case Kind::Text:
        store.WriteText(key, *b.text);
        break;
    case Kind::Flag:
        store.WriteDword(key, *b.flag ? 1u : 0u);
        break;
    case Kind::Int:
        store.WriteDword(key, static_cast<std::uint32_t>(*b.number));
        break;
    case Kind::Color:
        store.WriteDword(key, *b.color);
        break;
    }
}
} // namespace

const QString& COptions::NoSkinName() {
    static const QString s = QStringLiteral("None ...");
    return s;
}

const QString& COptions::DefaultLanguageName() {
    static const QString s = QStringLiteral("English (Default)");
    return s;
}

COptions::COptions() = default;

COptions::~COptions() = default;

void COptions::SetDefaultSettings(const QString& appDir) {
    m_strOpenFile = appDir + QStringLiteral("Archives/sample.arch");
    m_strSkinName = NoSkinName();
    m_bPicResize = true;
    m_nViewItemFileSize = 100;
    m_bAutoSave = false;
    m_nAutoSaveMinutes = 5;
    m_bAutoLock = false;
    m_nAutoLockMinutes = 10;
    m_nViewTreeSize = 300;
    m_nViewListMode = 3;
    m_rcWindow = Rect();
    m_bWindowMaximized = false;
    m_clrBackGround = 0xFEFEF1;
    m_clrBgSel = 0xF0C8B4;
    m_clrTextEncrypt = 0x0000FF;
    m_clrTextItem = 0x808000;
    m_clrTextCategory = 0x808000;
    m_strLanguageName = DefaultLanguageName();
    m_clrPreddefItemBg = 0xFDFDDF;
    m_fontPreddefValue = {QStringLiteral("Arial Unicode MS"), 16, 0x400080, 0};
    m_fontPreddefField = {QStringLiteral("Arial Unicode MS"), 16, 0xA00000, 0};
    m_bFirstRun = true;
}

void COptions::LoadSettings(CSettingsStore& store, const QString& appDir) {
    if (!store.IsOpen()) {
        SetDefaultSettings(appDir);
        return;
    }
    const auto bindings = Bind(*this);
    for (int i = 0; i < kOptionCount; ++i) {
        const Binding& b = bindings[static_cast<size_t>(i)];
        const QString key = QString::fromLatin1(kNames[i]);
        bool ok = false;
        if (b.kind == Kind::Text) {
            QString text;
            ok = store.ReadText(key, text) && text.size() <= kMaxTextLength;
            if (ok) {
                *b.text = text;
            }
        } else {
            std::uint32_t v = 0;
            ok = store.ReadDword(key, v);
            if (ok) {
                if (b.kind == Kind::Flag) {
                    *b.flag = v != 0;
                } else if (b.kind == Kind::Int) {
                    *b.number = static_cast<int>(static_cast<std::int32_t>(v));
                } else {
                    *b.color = v;
                }
            }
        }
        if (!ok) {
            SetDefaultSettings(appDir);
            return;
        }
    }
    std::uint32_t maximized = 0;
    m_bWindowMaximized = store.ReadDword(QString::fromLatin1(kMaximizedName), maximized) && maximized != 0;
    m_bFirstRun = false;
}

void COptions::SaveSettings(CSettingsStore& store, int nTreeWidth, const std::optional<Rect>& frameRect) {
    m_nViewTreeSize = nTreeWidth;
    if (frameRect) {
        m_rcWindow = *frameRect;
    }
    static const char* const kFirst[] = {"PicResize",        "ViewListMode", "AutoSave",
                                         "AutoSaveMinutes",  "AutoLock",     "AutoLockMinutes",
                                         "ViewItemFileSize", "ViewTreeSize"};
    static const char* const kRect[] = {"rcWindowLeft", "rcWindowRight", "rcWindowTop", "rcWindowBottom"};
    static const char* const kRest[] = {"LanguageName",
                                        "OpenFile",
                                        "Skin name",
                                        "ColorBackGround",
                                        "ColorBgSel",
                                        "ColorTextEncrypt",
                                        "ColorTextItem",
                                        "ColorTextCategory",
                                        "FontPreddefValueName",
                                        "FontPreddefFieldName",
                                        "ColorPreddefItemBg",
                                        "ColorPreddefItemValue",
                                        "ColorPreddefItemField",
                                        "FontPreddefFieldSize",
                                        "FontPreddefFieldEffect",
                                        "FontPreddefValueSize",
                                        "FontPreddefValueEffect"};
    const auto bindings = Bind(*this);
    auto write = [&](const char* name) {
        WriteOne(store, bindings[static_cast<size_t>(IndexOf(name))], name);
    };
    for (const char* n : kFirst) {
        write(n);
    }
    if (frameRect) {
        for (const char* n : kRect) {
            write(n);
        }
    }
    for (const char* n : kRest) {
        write(n);
    }
    store.WriteDword(QString::fromLatin1(kMaximizedName), m_bWindowMaximized ? 1u : 0u);
    store.Sync();
}
