#pragma once
// Language table: every text the application shows, looked up by key. Two layers answer in turn: the
// loaded language file (".lng") and the built-in English table from the program's resources.
//
// File format: UTF-16LE with a byte-order mark, lines ended by CR LF. A line whose first "//" starts at
// index 0 to 4 is a comment (the byte-order mark counts as index 0 of the first line). Any other line
// holding "=" defines a text: the key is everything before the first "=" as written, the value the rest
// without CR and LF, where backslash-n is a line feed and backslash-t a tab. The first definition of a
// key wins. LANGUAGE_NAME (any case) names the language.
#include "DLArray.h"
#include "DLErrorHolder.h"
#include "DLLanguageInfo.h"
#include "DLString.h"
#include "DLStringMap.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

class DLLang : public DLErrorHolder {
public:
    DLLang() = default;

    // Fills the built-in layer from the program resource "#<id>" of the type; 20 when there is none
    // (both layers then stay as they were).
    int loadBuiltIn(const DLString& resourceType, int resourceId);
    // Replaces the language-file layer with the file's texts and remembers the name. 4 when the file
    // cannot be opened (both layers unchanged), 40 without memory, 21 on a read error (the layer keeps
    // what was read before it).
    int loadFile(const DLString& path, const DLString& languageName);
    // The language file's text, else the built-in text, else "-undefined-"; maxLength > 0 cuts a found
    // text to its first maxLength characters.
    DLString getText(const DLString& key, int maxLength = 0) const;
    // For texts used as format strings: the language file's text only when it has the same conversions
    // as the built-in text, else the built-in text. A translation can never make the program read
    // arguments it did not pass.
    DLString getFormatText(const DLString& key) const;
    template <class... Args> DLString formatText(const DLString& key, const Args&... args) const {
        return DLString::format(getFormatText(key), args...);
    }
    // The ".lng" files of a folder (the current folder when empty), sorted by file name, each with its
    // LANGUAGE_NAME or, without one, its file name up to ".lng".
    DLArray<DLLanguageInfo> enumLanguages(const DLString& folder);
    // The LANGUAGE_NAME text of a language file; empty when it has none or cannot be read.
    DLString readLanguageName(const DLString& path);
    // Empties the language-file layer; the built-in layer stays.
    int clear();

    const DLString& getName() const { return m_name; }
    bool hasBuiltIn() const { return m_builtIn.getCount() > 0; }

    // One line of the format (without its line end; CR and LF inside are dropped from the value):
    // true with key and value when it defines a text. firstLine says whether the line is the first of
    // its document, which may start with the byte-order mark.
    static bool parseLine(std::u16string_view line, bool firstLine, DLString& key, DLString& value);
    // Reads a whole language document from UTF-16LE bytes into map, as loadFile reads a file.
    static void parseDocument(const unsigned char* bytes, size_t size, DLStringMap& map);
    // Reads every definition of an open language file into map: 0, or 21 on a read error (map then
    // holds what was read before it).
    static int readStream(FILE* file, DLStringMap& map);

private:
    DLStringMap m_current;
    DLStringMap m_builtIn;
    DLString m_name;
};
