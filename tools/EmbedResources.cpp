// Build-time tool: turns the program's resource files into one C++ source file holding the resource
// table that PlatformResources searches.
//
//   EmbedResources OUTPUT.cpp [TYPE NAME MODE FILE]...
//
// MODE "raw" embeds the file's bytes as they are; "utf16crlf" reads UTF-8 text and embeds it as UTF-16LE
// with a byte-order mark and CR LF line ends (the on-disk form of language files). Every resource ends
// with a NUL (one byte for raw, one unit for UTF-16) that is not part of the document.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool readFile(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void putUnit(std::vector<unsigned char>& out, unsigned unit) {
    out.push_back(static_cast<unsigned char>(unit & 0xFF));
    out.push_back(static_cast<unsigned char>(unit >> 8));
}

// Strict UTF-8 decoding: a resource with a bad sequence is a build error, not a silent U+FFFD.
bool toUtf16Crlf(const std::string& text, std::vector<unsigned char>& out, std::string& error) {
    putUnit(out, 0xFEFF);
    size_t i = 0;
    size_t line = 1;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned cp = 0;
        size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            error = "bad UTF-8 lead byte on line " + std::to_string(line);
            return false;
        }
        if (i + len > text.size()) {
            error = "truncated UTF-8 sequence on line " + std::to_string(line);
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) {
                error = "bad UTF-8 continuation byte on line " + std::to_string(line);
                return false;
            }
            cp = (cp << 6) | (t & 0x3F);
        }
        static const unsigned minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            error = "invalid code point on line " + std::to_string(line);
            return false;
        }
        i += len;
        if (cp == '\r')
            continue; // line ends are written as CR LF below, whatever the source used
        if (cp == '\n') {
            putUnit(out, '\r');
            ++line;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            putUnit(out, 0xD800 + (cp >> 10));
            putUnit(out, 0xDC00 + (cp & 0x3FF));
        } else {
            putUnit(out, cp);
        }
    }
    putUnit(out, 0);
    return true;
}

std::string cString(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp [TYPE NAME MODE FILE]...\n", argv[0]);
        return 2;
    }
    std::ostringstream src;
    src << "// Generated at build time from the program's resource files. Do not edit.\n"
           "#include \"PlatformResources.h\"\n\nnamespace {\n";
    std::ostringstream table;
    int count = 0;
    for (int a = 2; a < argc; a += 4, ++count) {
        const std::string type = argv[a], name = argv[a + 1], mode = argv[a + 2];
        const char* path = argv[a + 3];
        std::string text;
        if (!readFile(path, text)) {
            std::fprintf(stderr, "EmbedResources: cannot read %s\n", path);
            return 1;
        }
        std::vector<unsigned char> bytes;
        if (mode == "raw") {
            bytes.assign(text.begin(), text.end());
            bytes.push_back(0);
        } else if (mode == "utf16crlf") {
            std::string error;
            if (!toUtf16Crlf(text, bytes, error)) {
                std::fprintf(stderr, "EmbedResources: %s: %s\n", path, error.c_str());
                return 1;
            }
        } else {
            std::fprintf(stderr, "EmbedResources: unknown mode %s\n", mode.c_str());
            return 2;
        }
        src << "const unsigned char resource" << count << "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i)
            src << (i % 20 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ",";
        src << "\n};\n";
        table << "    {" << cString(type) << ", " << cString(name) << ", resource" << count
              << ", sizeof resource" << count << "},\n";
    }
    src << "} // namespace\n\nconst PlatformResources::Entry PlatformResources::s_table[] = {\n"
        << table.str() << "    {nullptr, nullptr, nullptr, 0},\n};\n";
    const std::string out = src.str();
    // Write only when changed, so an unchanged table does not rebuild the library.
    std::string old;
    if (readFile(argv[1], old) && old == out)
        return 0;
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out;
    file.close();
    if (!file) {
        std::fprintf(stderr, "EmbedResources: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
