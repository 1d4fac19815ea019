#include "DLLang.h"

#include "PlatformFile.h"
#include "PlatformResources.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;
// Lines are read in pieces of at most this many units (the reader's line buffer holds 50000 units with
// the terminator); a longer line arrives as several lines.
constexpr size_t kMaxPiece = 49999;

const char16_t kUndefined[] = u"-undefined-";

// Reads UTF-16LE units from a stream and hands out lines: each piece ends after its LF, at kMaxPiece
// units, or at the end of the file. The units are decoded here: wchar_t is 32-bit on Linux and
// fgetws would convert through the locale.
class UnitLineReader {
public:
    explicit UnitLineReader(FILE* file) : m_file(file) {}

    // 1 with a piece, 0 at the end of the file, -1 on a read error.
    int next(std::u16string& piece) {
        piece.clear();
        for (;;) {
            if (m_pos == m_units.size()) {
                const int r = refill();
                if (r < 0)
                    return -1;
                if (r == 0)
                    return piece.empty() ? 0 : 1;
            }
            const char16_t unit = m_units[m_pos++];
            piece.push_back(unit);
            if (unit == u'\n' || piece.size() == kMaxPiece)
                return 1;
        }
    }

private:
    int refill() {
        unsigned char bytes[16384];
        m_units.clear();
        m_pos = 0;
        while (m_units.empty()) {
            const size_t n = std::fread(bytes, 1, sizeof bytes, m_file);
            if (n == 0)
                return std::ferror(m_file) ? -1 : 0; // a final odd byte is not a unit
            size_t i = 0;
            if (m_hasCarry && n > 0) {
                m_units.push_back(static_cast<char16_t>(m_carry | (bytes[0] << 8)));
                m_hasCarry = false;
                i = 1;
            }
            for (; i + 1 < n; i += 2)
                m_units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
            if (i < n) {
                m_carry = bytes[i];
                m_hasCarry = true;
            }
        }
        return 1;
    }

    FILE* m_file;
    std::vector<char16_t> m_units;
    size_t m_pos = 0;
    unsigned char m_carry = 0;
    bool m_hasCarry = false;
};

DLString unescape(std::u16string_view raw) {
    std::u16string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        const char16_t c = raw[i];
        if (c == u'\r' || c == u'\n')
            continue;
        if (c == u'\\' && i + 1 < raw.size() && (raw[i + 1] == u'n' || raw[i + 1] == u't')) {
            out.push_back(raw[i + 1] == u'n' ? u'\n' : u'\t');
            ++i;
            continue;
        }
        out.push_back(c);
    }
    return DLString::fromUtf16(out);
}

bool isLanguageNameKey(const DLString& key) {
    return key.equalsNoCase(DLString(u"LANGUAGE_NAME"));
}

// Opens a regular file for reading: a folder or a device is "cannot be opened" here, as on the
// platform these files come from (fopen of a folder succeeds on Linux, and a FIFO would block).
FILE* openRegularFile(const DLString& path) {
    const std::string utf8 = path.toUtf8();
    int64_t size = 0;
    if (!PlatformFile::fileSize(utf8, size))
        return nullptr;
    return PlatformFile::open(utf8, "rb");
}

struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file)
            std::fclose(file);
    }
};

} // namespace

bool DLLang::parseLine(std::u16string_view line, bool firstLine, DLString& key, DLString& value) {
    // The C string functions that once read these lines stopped at a NUL.
    const size_t nul = line.find(u'\0');
    if (nul != std::u16string_view::npos)
        line = line.substr(0, nul);
    const size_t comment = line.find(u"//");
    if (comment != std::u16string_view::npos && comment < 5)
        return false;
    const size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos)
        return false;
    std::u16string_view rawKey = line.substr(0, eq);
    // The byte-order mark counts for the comment rule above but never belongs to a key.
    if (firstLine && !rawKey.empty() && rawKey.front() == kByteOrderMark)
        rawKey.remove_prefix(1);
    key = DLString::fromUtf16(rawKey);
    value = unescape(line.substr(eq + 1));
    return true;
}

void DLLang::parseDocument(const unsigned char* bytes, size_t size, DLStringMap& map) {
    std::u16string line;
    bool first = true;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit != u'\n') {
            line.push_back(unit);
            continue;
        }
        // A CR LF line end becomes LF; a piece after the last LF is not read.
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        DLString key, value;
        if (parseLine(line, first, key, value))
            map.add(key, value);
        first = false;
        line.clear();
    }
}

int DLLang::readStream(FILE* file, DLStringMap& map) {
    UnitLineReader reader(file);
    std::u16string piece;
    bool first = true;
    for (;;) {
        const int r = reader.next(piece);
        if (r < 0)
            return DL_ERR_LANGUAGE_READ;
        if (r == 0)
            return DL_OK;
        DLString key, value;
        if (parseLine(piece, first, key, value))
            map.add(key, value);
        first = false;
    }
}

int DLLang::loadBuiltIn(const DLString& resourceType, int resourceId) {
    const DLString name = DLString::format(u"#%d", resourceId);
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!PlatformResources::find(resourceType.toUtf8(), name.toUtf8(), data, size))
        return DL_ERR_GENERAL;
    try {
        DLStringMap table;
        parseDocument(data, size, table);
        m_builtIn = table;
    } catch (const std::bad_alloc&) {
        return fail(DL_ERR_NO_MEMORY);
    }
    return DL_OK;
}

int DLLang::loadFile(const DLString& path, const DLString& languageName) {
    FileCloser file{openRegularFile(path)};
    if (!file.file) {
        fail(DL_ERR_OPEN_FILE, path);
        return DL_ERR_NOT_FOUND;
    }
    m_current.clear();
    try {
        if (readStream(file.file, m_current) != DL_OK)
            return fail(DL_ERR_LANGUAGE_READ);
        m_name = languageName;
    } catch (const std::bad_alloc&) {
        m_current.clear();
        return fail(DL_ERR_NO_MEMORY);
    }
    return DL_OK;
}

DLString DLLang::getText(const DLString& key, int maxLength) const {
    DLString text;
    if (!m_current.find(key, text) && !m_builtIn.find(key, text))
        return DLString(kUndefined);
    if (maxLength > 0 && text.getLength() > maxLength)
        return text.mid(0, maxLength);
    return text;
}

DLString DLLang::getFormatText(const DLString& key) const {
    DLString builtIn;
    if (!m_builtIn.find(key, builtIn))
        builtIn = DLString(kUndefined);
    DLString translated;
    if (m_current.find(key, translated) &&
        DLString::formatSignature(translated) == DLString::formatSignature(builtIn))
        return translated;
    return builtIn;
}

DLArray<DLLanguageInfo> DLLang::enumLanguages(const DLString& folder) {
    DLArray<DLLanguageInfo> result;
    const std::string folderUtf8 = folder.toUtf8();
    for (const std::string& found : PlatformFile::listFiles(folderUtf8.empty() ? "." : folderUtf8, ".lng")) {
        const std::u8string name8 = PlatformFile::toPath(found).filename().u8string();
        const DLString fileName =
            DLString::fromUtf8(reinterpret_cast<const char*>(name8.data()), name8.size());
        DLLanguageInfo info;
        info.path = folder.isEmpty() ? fileName : folder + u"/" + fileName;
        info.name = readLanguageName(info.path);
        if (info.name.isEmpty()) {
            const int dot = fileName.findNoCase(DLString(u".lng"));
            info.name = dot >= 0 ? fileName.mid(0, dot) : fileName;
        }
        result.add(info);
    }
    return result;
}

DLString DLLang::readLanguageName(const DLString& path) {
    FileCloser file{openRegularFile(path)};
    if (!file.file)
        return DLString();
    try {
        UnitLineReader reader(file.file);
        std::u16string piece;
        bool first = true;
        for (;;) {
            const int r = reader.next(piece);
            if (r < 0) {
                fail(DL_ERR_LANGUAGE_READ);
                return DLString();
            }
            if (r == 0)
                return DLString();
            DLString key, value;
            if (parseLine(piece, first, key, value) && isLanguageNameKey(key))
                return value;
            first = false;
        }
    } catch (const std::bad_alloc&) {
        fail(DL_ERR_NO_MEMORY);
        return DLString();
    }
}

int DLLang::clear() {
    m_current.clear();
    return DL_OK;
}
