/*
 * Tests how DLLang loads UTF-16LE language files and a built-in resource, then reads them back
 * through getText, getFormatText, formatText, enumLanguages and readLanguageName. The LangFolder
 * fixture gives each test its own empty temporary folder and removes it afterwards. writeLang
 * builds the text of a file from its lines, and writeBytes lays that text out as little-endian
 * bytes on disk. Each test loads into one DLLang and compares texts as std::u16string through u16.
 * A key that no layer defines reads back as "-undefined-".
 */
#include "DLLang.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class LangFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // The random suffix gives separate runs separate folders, unless two draws happen to
        // collide.
        dir = fs::temp_directory_path() / ("qv_lang_" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    // remove_all deletes the folder with everything written into it, including the subfolder that
    // the enumeration test creates.
    void TearDown() override { fs::remove_all(dir); }

    // Writes UTF-16LE with a byte-order mark; lines joined by CR LF, the last one ended too.
    std::string writeLang(const std::string& name, const std::vector<std::u16string>& lines,
                          bool bom = true) {
        // The mark is an ordinary code unit at the front of the first line, so it shifts every
        // index of that line by one. The byte-order-mark tests depend on that shift.
        std::u16string text = bom ? u"\xFEFF" : u"";
        for (const auto& l : lines)
            text += l + u"\r\n";
        return writeBytes(name, text);
    }
    // Each code unit becomes two bytes, low byte first. For example, U+00E7 is written as E7 00
    // and the mark U+FEFF as FF FE. An empty text gives a zero-byte file, which the enumeration
    // test uses.
    std::string writeBytes(const std::string& name, const std::u16string& text) {
        std::string bytes;
        for (char16_t c : text) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        const fs::path p = dir / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the path is returned. Binary mode keeps the CR LF bytes as they are.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    fs::path dir;
};

// Copies the string's view into a std::u16string, so results compare against u"" literals and
// gtest can print them on failure.
std::u16string u16(const DLString& s) {
    return std::u16string(s.view());
}

} // namespace

// The table pins down the line rules. The value is everything after the first '='. A key keeps its
// leading spaces, and a value keeps its spaces on both sides. Only \n and \t are decoded. The
// first of two duplicate keys wins. Keys are case-sensitive, and an empty value still defines its
// key. A "//" that starts before index 5 turns the line into a comment. In "AB=//x" it starts at
// 3, and in the indented comment line at 3. In "ABCDE=//x" it starts at 6, so that line keeps
// "//x" as its value.
TEST_F(LangFolder, LineRules) {
    struct Case {
        const char16_t* key;
        const char16_t* expected; // null: the key is not defined
    };
    // The first line also carries the byte-order mark: "//" at index 5 counting the mark is no comment.
    const std::string path = writeLang("rules.lng", {
                                                        u"ABCD//=first line",
                                                        u"KEY=a=b",
                                                        u" LEAD=x",
                                                        u"AB=//x",
                                                        u"ABCDE=//x",
                                                        u"ESC=Line1\\nLine2\\tend",
                                                        u"RAW=a\\b\\r\\\\n",
                                                        u"DUP=first",
                                                        u"DUP=second",
                                                        u"SPACES= kept  ",
                                                        u"   // an indented comment=no",
                                                        u"------------------------------",
                                                        u"Case=mixed",
                                                        u"EMPTY=",
                                                    });
    DLLang lang;
    ASSERT_EQ(lang.loadFile(DLString(path.c_str()), DLString(u"Test")), 0);
    // In RAW, "\\b" and "\\r" stay two characters each. In "\\\\n" the first backslash stays, and
    // the second pairs with n to make a newline.
    const Case cases[] = {
        {u"ABCD//", u"first line"},
        {u"KEY", u"a=b"},
        {u" LEAD", u"x"},
        {u"LEAD", nullptr},
        {u"AB", nullptr},
        {u"ABCDE", u"//x"},
        {u"ESC", u"Line1\nLine2\tend"},
        {u"RAW", u"a\\b\\r\\\n"},
        {u"DUP", u"first"},
        {u"SPACES", u" kept  "},
        {u"   // an indented comment", nullptr},
        {u"Case", u"mixed"},
        {u"CASE", nullptr},
        {u"EMPTY", u""},
    };
    // The key is printed as UTF-8 after a failed comparison, so the report names the failing row.
    for (const Case& c : cases) {
        const DLString text = lang.getText(DLString(c.key));
        EXPECT_EQ(u16(text), std::u16string(c.expected ? c.expected : u"-undefined-"))
            << DLString(c.key).toUtf8();
    }
    // getName reports the name given to loadFile, not any language_name entry in the file.
    EXPECT_EQ(lang.getName().toUtf8(), "Test");
}

// The mark is stripped from the first key, so FIRST is found. It still counts as index 0 when
// deciding whether a line is a comment.
TEST_F(LangFolder, ByteOrderMarkNeverJoinsAKeyButCountsForComments) {
    DLLang lang;
    ASSERT_EQ(lang.loadFile(DLString(writeLang("a.lng", {u"FIRST=one"}).c_str()), DLString(u"A")), 0);
    EXPECT_EQ(u16(lang.getText(DLString(u"FIRST"))), u"one");
    // Index 4 counting the mark: a comment.
    ASSERT_EQ(lang.loadFile(DLString(writeLang("b.lng", {u"ABC//=x"}).c_str()), DLString(u"B")), 0);
    EXPECT_EQ(u16(lang.getText(DLString(u"ABC//"))), u"-undefined-");
    // Without a mark the same file defines the key only when "//" stands at index 5 or later.
    ASSERT_EQ(lang.loadFile(DLString(writeLang("c.lng", {u"ABCDE//=x"}, false).c_str()), DLString(u"C")), 0);
    EXPECT_EQ(u16(lang.getText(DLString(u"ABCDE//"))), u"x");
}

// A line longer than the reader's piece arrives in parts. The value holds only what is left of the
// first 49999 units, and the following line is still read as its own entry.
TEST_F(LangFolder, LongLinesArriveInPieces) {
    std::u16string longLine = u"LONG=" + std::u16string(60000, u'a');
    DLLang lang;
    ASSERT_EQ(lang.loadFile(DLString(writeLang("long.lng", {longLine, u"NEXT=n"}).c_str()), DLString(u"L")),
              0);
    // The byte-order mark and "LONG=" take six of the piece's 49999 units.
    EXPECT_EQ(lang.getText(DLString(u"LONG")).getLength(), 49999 - 6);
    EXPECT_EQ(u16(lang.getText(DLString(u"NEXT"))), u"n");
}

// The built-in resource is the base layer, and a loaded file overrides only the keys it defines.
// STR_YES therefore falls back to "Yes". A length argument cuts the text to that many units, so 3
// gives "Com", and a larger limit leaves "Yes" whole. "-undefined-" is never cut to 3.
TEST_F(LangFolder, LayersFallBackToBuiltInAndCutToMaxLength) {
    DLLang lang;
    ASSERT_EQ(lang.loadBuiltIn(DLString(u"LanguageFile"), 136), 0);
    ASSERT_EQ(lang.loadFile(DLString(writeLang("x.lng", {u"ID_IDLE=Bereit"}).c_str()), DLString(u"X")), 0);
    EXPECT_EQ(u16(lang.getText(DLString(u"ID_IDLE"))), u"Bereit");
    EXPECT_EQ(u16(lang.getText(DLString(u"STR_YES"))), u"Yes");
    EXPECT_EQ(u16(lang.getText(DLString(u"STR_LIST_COLUMN_COMPRESSED"), 3)), u"Com");
    EXPECT_EQ(u16(lang.getText(DLString(u"STR_YES"), 10)), u"Yes");
    EXPECT_EQ(u16(lang.getText(DLString(u"NO_SUCH_KEY"), 3)), u"-undefined-");
    EXPECT_EQ(u16(lang.getText(DLString(u"id_idle"))), u"-undefined-");

    // A missing file: code 4, the path recorded with 33, the previous language kept.
    const int errors = lang.getErrorCount();
    const std::string missing = (dir / "missing.lng").string();
    EXPECT_EQ(lang.loadFile(DLString(missing.c_str()), DLString(u"M")), 4);
    // Errors are appended, so the new one sits at the index equal to the old count.
    ASSERT_EQ(lang.getErrorCount(), errors + 1);
    EXPECT_EQ(lang.getError(errors).code, 33);
    EXPECT_EQ(lang.getError(errors).description.toUtf8(), missing);
    EXPECT_EQ(u16(lang.getText(DLString(u"ID_IDLE"))), u"Bereit");
    EXPECT_EQ(lang.getName().toUtf8(), "X");
    // A folder is not a language file either.
    EXPECT_EQ(lang.loadFile(DLString(dir.string().c_str()), DLString(u"D")), 4);

    // A copy shares the tables.
    const DLLang copy = lang;
    EXPECT_EQ(u16(copy.getText(DLString(u"ID_IDLE"))), u"Bereit");

    // clear returns to the built-in layer only. The copy still reads "Bereit", so clear leaves the
    // tables the copy holds untouched.
    EXPECT_EQ(lang.clear(), 0);
    EXPECT_EQ(u16(lang.getText(DLString(u"ID_IDLE"))), u"Ready");
    EXPECT_EQ(u16(copy.getText(DLString(u"ID_IDLE"))), u"Bereit");

    // A missing resource changes nothing.
    EXPECT_EQ(lang.loadBuiltIn(DLString(u"LanguageFile"), 137), 20);
    EXPECT_EQ(u16(lang.getText(DLString(u"ID_IDLE"))), u"Ready");
}

// A file's format text is used only when its sequence of conversions equals the built-in one. The
// first key matches (s s s d s) and comes back with \n decoded. The second has seven conversions
// ending in %n, and the third puts %d where the built-in has %s, so both return the built-in text.
// A key without a built-in format gives "-undefined-".
TEST_F(LangFolder, FormatTextsFromFilesMustKeepTheBuiltInConversions) {
    DLLang lang;
    ASSERT_EQ(lang.loadBuiltIn(DLString(u"LanguageFile"), 136), 0);
    ASSERT_EQ(lang.loadFile(DLString(writeLang("f.lng",
                                               {
                                                   u"STR_QUESTION_DEL_FORM_DEFINITION=%s\\n'%s': %s %d %s!",
                                                   u"STR_QUESTION_DEL_FIELD_DEFINTION=%s %s %s %s %s %s %n",
                                                   u"STR_ERROR_ADDFILE_DEFINTION=%d %s %s",
                                                   u"UNKNOWN_FORMAT=%s",
                                               })
                                         .c_str()),
                            DLString(u"F")),
              0);
    EXPECT_EQ(u16(lang.getFormatText(DLString(u"STR_QUESTION_DEL_FORM_DEFINITION"))), u"%s\n'%s': %s %d %s!");
    EXPECT_EQ(u16(lang.getFormatText(DLString(u"STR_QUESTION_DEL_FIELD_DEFINTION"))),
              u"%s\n\n%s '%s' %s %d %s");
    EXPECT_EQ(u16(lang.getFormatText(DLString(u"STR_ERROR_ADDFILE_DEFINTION"))), u"%s %s %s");
    EXPECT_EQ(u16(lang.getFormatText(DLString(u"UNKNOWN_FORMAT"))), u"-undefined-");

    // formatText fills the checked format with DLString and int arguments in order. The fallback
    // case formats three strings with the built-in "%s %s %s" instead of the file's "%d".
    const DLString text =
        lang.formatText(DLString(u"STR_QUESTION_DEL_FORM_DEFINITION"), DLString(u"Delete?"),
                        DLString(u"Bank"), DLString(u"is used in item"), 3, DLString(u"times"));
    EXPECT_EQ(u16(text), u"Delete?\n'Bank': is used in item 3 times!");
    const DLString fallback = lang.formatText(DLString(u"STR_ERROR_ADDFILE_DEFINTION"), DLString(u"a"),
                                              DLString(u"b"), DLString(u"c"));
    EXPECT_EQ(u16(fallback), u"a b c");
}

// Only regular files with a .lng extension in any letter case are listed. notes.txt, the
// extensionless nolng and the folder x.lng are skipped.
TEST_F(LangFolder, EnumLanguagesListsLngFilesByNameWithTheirLanguageNames) {
    writeLang("fr.lng", {u"", u"// French", u"language_name=Fran\u00E7ais", u"ID_IDLE=Pr\u00EAt"});
    writeLang("Deutsch.LNG", {u"ID_IDLE=Bereit"});
    writeLang("notes.txt", {u"LANGUAGE_NAME=Text"});
    writeLang("nolng", {u"LANGUAGE_NAME=None"});
    writeBytes("empty.lng", u"");
    fs::create_directories(dir / "x.lng");

    DLLang lang;
    const DLArray<DLLanguageInfo> list = lang.enumLanguages(DLString(dir.string().c_str()));
    ASSERT_EQ(list.getCount(), 3);
    // The name comes from a language_name line when there is one, found here on fr.lng's third
    // line after a blank line and a comment. Otherwise it is the file stem, as for Deutsch and the
    // zero-byte empty.lng.
    EXPECT_EQ(list[0].name.toUtf8(), "Deutsch");
    EXPECT_EQ(list[0].path.toUtf8(), (dir / "Deutsch.LNG").string());
    EXPECT_EQ(list[1].name.toUtf8(), "empty");
    EXPECT_EQ(list[2].name.toUtf8(), "Fran\xC3\xA7"
                                     "ais");
    EXPECT_EQ(list[2].path.toUtf8(), (dir / "fr.lng").string());

    EXPECT_EQ(lang.readLanguageName(DLString((dir / "fr.lng").string().c_str())).toUtf8(), "Fran\xC3\xA7"
                                                                                           "ais");
    // A missing file gives an empty name and, as checked next, records no error.
    EXPECT_TRUE(lang.readLanguageName(DLString((dir / "none.lng").string().c_str())).isEmpty());
    EXPECT_EQ(lang.getErrorCount(), 0);
    // A missing folder yields an empty list rather than a failure.
    EXPECT_EQ(lang.enumLanguages(DLString((dir / "no_such_folder").string().c_str())).getCount(), 0);
}
