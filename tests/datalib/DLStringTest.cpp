#include "DLString.h"
#include "DLStringArena.h"
#include "DLStringCompact.h"
#include "DLStringPack.h"
#include "DLUtf.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {
std::u16string u(const DLString& s) {
    return std::u16string(s.view());
}
} // namespace

TEST(DLString, EmptyValueHasNoBuffer) {
    DLString s(u"");
    EXPECT_TRUE(s.isNull());
    EXPECT_EQ(s.getString(), nullptr);
    EXPECT_EQ(s.getLength(), 0);
    EXPECT_TRUE(s.equals(u""));
    EXPECT_TRUE(DLString(static_cast<const char*>(nullptr)).isNull());
}

TEST(DLString, FindAndReverseFind) {
    struct Case {
        const char16_t* hay;
        const char16_t* needle;
        int start;
        int found;
    } cases[] = {
        {u"abc", u"b", -5, 1},    {u"abc", u"c", 3, -1},    {u"abc", u"", 0, -1},  {u"", u"a", 0, -1},
        {u"abcabc", u"bc", 2, 4}, {u"abc", u"abcd", 0, -1}, {u"aXbx", u"x", 0, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DLString(c.hay).find(DLString(c.needle), c.start), c.found)
            << std::string(DLString(c.hay).toUtf8());
    EXPECT_EQ(DLString(u"aXbx").findNoCase(DLString(u"x"), 0), 1);

    struct RCase {
        const char16_t* hay;
        const char16_t* needle;
        int start;
        int found;
    } rcases[] = {
        {u"abcabc", u"bc", 6, 4}, {u"abcabc", u"bc", -1, 4},  {u"abcabc", u"bc", 99, 4},
        {u"abcabc", u"bc", 5, 1}, {u"abcabc", u"bc", -7, -1}, {u"abc", u"", 3, -1},
    };
    for (const auto& c : rcases)
        EXPECT_EQ(DLString(c.hay).reverseFind(DLString(c.needle), c.start), c.found);
}

TEST(DLString, MidClampsAndStaysTerminated) {
    const DLString abc(u"abc");
    EXPECT_EQ(u(abc.mid(1, -1)), u"bc");
    EXPECT_TRUE(abc.mid(1, -2).isNull());
    EXPECT_TRUE(abc.mid(5, 1).isNull());
    EXPECT_EQ(u(abc.mid(1, 99)), u"bc");
    EXPECT_EQ(u(abc.mid(-3, 1)), u"a");
    // A substring never lets the rest of its source leak through getString().
    const DLString head = abc.mid(0, 2);
    EXPECT_EQ(std::u16string(head.getString()), u"ab");
    EXPECT_EQ(std::u16string(abc.midCopy(1, 1).getString()), u"b");
}

TEST(DLString, PathSplit) {
    struct Case {
        const char16_t* path;
        const char16_t* name;
        const char16_t* folder;
    } cases[] = {
        {u"C:\\dir/file.txt", u"file.txt", u"C:\\dir"},
        {u"a\\b/c", u"c", u"a\\b"},
        {u"a/b\\c", u"c", u"a/b"},
        {u"/x.arch", u"/x.arch", u""},
        {u"noseparator", u"noseparator", u""},
        {u"dir/", u"", u"dir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(u(DLString(c.path).getFileName()), c.name);
        EXPECT_EQ(u(DLString(c.path).getFolder()), c.folder);
    }
}

TEST(DLString, CompareReplaceHash) {
    EXPECT_EQ(DLString(u"ab").compare(DLString(u"abc")), -1);
    EXPECT_EQ(DLString(u"abc").compare(DLString(u"ab")), 1);
    EXPECT_GT(DLString(u"b").compare(DLString(u"a")), 0);
    EXPECT_EQ(DLString(u"ab").compare(DLString(u"ab")), 0);
    EXPECT_LT(DLString(u"a").compare(DLString(u"\xE9")), 0); // unsigned units

    EXPECT_EQ(u(DLString(u"aaaa").replace(DLString(u"aa"), DLString(u"b"))), u"bb");
    EXPECT_EQ(u(DLString(u"aaa").replace(DLString(u"aa"), DLString(u"b"))), u"ba");
    EXPECT_EQ(u(DLString(u"x").replace(DLString(u"y"), DLString(u"z"))), u"x");

    EXPECT_EQ(DLString().getHash(), 1u);
    EXPECT_EQ(DLString(u"abc").getHash(), 589u * 65536u + 295u);

    EXPECT_TRUE(DLString(u"ABC").equalsNoCase(DLString(u"abc")));
    EXPECT_FALSE(DLString(u"\xC9").equalsNoCase(DLString(u"\xE9"))); // only ASCII folds
}

TEST(DLString, ToIntSaturates) {
    struct Case {
        const char16_t* text;
        int value;
    } cases[] = {
        {u" 12abc", 12},
        {u"abc", 0},
        {u"", 0},
        {u"99999999999", 2147483647},
        {u"-99999999999", -2147483647 - 1},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"\t+7", 7},
        {u"4294967295", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DLString(c.text).toInt(10), c.value) << DLString(c.text).toUtf8();
}

TEST(DLString, CopiesAreIndependent) {
    DLString a(u"hello");
    DLString b = a;
    DLString tail = a.mid(2);
    a = DLString(u"other");
    EXPECT_EQ(u(b), u"hello");
    EXPECT_EQ(u(tail), u"llo");
    b += DLString(u"!");
    EXPECT_EQ(u(tail), u"llo");
    EXPECT_EQ(u(b), u"hello!");
    EXPECT_EQ(u(DLString::repeat(3, u'*')), u"***");
    EXPECT_TRUE(DLString::repeat(0, u'*').isNull());
    EXPECT_EQ(u(DLString(-42)), u"-42");
}

TEST(DLString, FormatIsTypeChecked) {
    struct Case {
        DLString result;
        const char16_t* expected;
    } cases[] = {
        {DLString::format(u"#%d", 168), u"#168"},
        {DLString::format(u"%s has %d items", DLString(u"Bank"), 3), u"Bank has 3 items"},
        {DLString::format(u"%5d|%-4d|%05d", 42, 7, -3), u"   42|7   |-0003"},
        {DLString::format(u"%x %X %#x %u", 255, 255, 255, -1), u"ff FF 0xff 4294967295"},
        {DLString::format(u"%.2s|%c|100%%", DLString(u"abc"), u'z'), u"ab|z|100%"},
        // A conversion that does not match its argument, or has none, prints literally.
        {DLString::format(u"%s", 5), u"%s"},
        {DLString::format(u"%d %d", 1), u"1 %d"},
        {DLString::format(u"%n %p %f", 1), u"%n %p %f"},
        {DLString::format(u"trailing %"), u"trailing %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u(c.result), c.expected);
    EXPECT_EQ(DLString::format(u"%1023d", 5).getLength(), 1023);
    EXPECT_EQ(DLString::format(DLString::repeat(2000, u'x')).getLength(), 1023);
    EXPECT_EQ(DLString::formatSignature(DLString(u"%s of %d (%5.1i) 100%%")), u"sdd");
}

TEST(DLUtf, EdgeCases) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"\xF0\x9F\x98\x80", u"\U0001F600"},     // 4 bytes = 2 units
        {"a\xE2\x82", u"a\uFFFD"},               // truncated at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\xFF"
         "b",
         u"\uFFFDb"},                                                // invalid byte
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"}, // 5-byte form
        {"caf\xC3\xA9", u"caf\u00E9"},
        {std::string("a\0\x7F", 3), std::u16string(u"a\0\x7F", 3)}, // ASCII passes as it is
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DLUtf::utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(DLString::fromUtf8(c.utf8).view(), c.utf16);
        EXPECT_EQ(DLString::secretFromUtf8(c.utf8).view(), c.utf16);
    }
    EXPECT_EQ(DLUtf::utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(DLUtf::utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(DLUtf::utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    EXPECT_EQ(u(DLString("caf\xC3\xA9")), u"caf\u00E9");
}

// ASCII is narrowed eight units at a time: a unit that is not ASCII, at any
// place of a block or after it, and what follows it are encoded one by one.
TEST(DLUtf, AsciiRunsBeforeOtherUnits) {
    struct Tail {
        std::u16string utf16;
        std::string utf8;
    } tails[] = {
        {u"", ""},
        {u"\x7F", "\x7F"},
        {std::u16string(1, u'\0') + u"z", std::string("\0z", 2)},
        {u"\x80", "\xC2\x80"},
        {u"\u00E9tag", "\xC3\xA9tag"},
        {u"\uFF80", "\xEF\xBE\x80"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xDC00)) + u"abcdefghij", "\xEF\xBF\xBD"
                                                              "abcdefghij"},
    };
    for (const size_t ascii : {0, 1, 7, 8, 9, 15, 16, 17, 40}) {
        std::u16string head;
        for (size_t i = 0; i < ascii; ++i)
            head.push_back(static_cast<char16_t>(u'!' + i % 90));
        const std::string headUtf8(head.begin(), head.end());
        for (const Tail& t : tails) {
            SCOPED_TRACE(::testing::Message() << ascii << " ASCII units, then " << t.utf8);
            EXPECT_EQ(DLUtf::utf16ToUtf8(head + t.utf16), headUtf8 + t.utf8);
            EXPECT_EQ(DLString::fromUtf16(head + t.utf16).toUtf8(), headUtf8 + t.utf8);
        }
    }
}
TEST(DLString, SecretMarkFollowsWhatIsBuiltFromIt) {
    const DLString secret = DLString::secret(u"pass word & more");
    const DLString plain(u"plain text");
    ASSERT_TRUE(secret.isSecret());
    EXPECT_FALSE(plain.isSecret());
    EXPECT_TRUE(secret.equals(u"pass word & more"));
    struct Case {
        const char* what;
        DLString value;
        bool secret;
        const char16_t* text;
    } cases[] = {
        {"copy", DLString(secret), true, u"pass word & more"},
        {"shared tail", secret.mid(5), true, u"word & more"},
        {"head copy", secret.mid(0, 4), true, u"pass"},
        {"midCopy", secret.midCopy(5, 4), true, u"word"},
        {"joined after", plain + secret, true, u"plain textpass word & more"},
        {"joined before", secret + u"!", true, u"pass word & more!"},
        {"replaced", secret.replace(DLString(u" "), DLString(u"__")), true, u"pass__word__&__more"},
        {"replaced by a secret", plain.replace(DLString(u"text"), secret.mid(0, 4)), true, u"plain pass"},
        {"replaced away", DLString::secret(u"ab").replace(DLString(u"ab"), DLString()), false, u""},
        {"nothing to replace", secret.replace(DLString(u"x"), DLString(u"y")), true, u"pass word & more"},
        {"toSecret of plain", plain.toSecret(), true, u"plain text"},
        {"toSecret of secret", secret.toSecret(), true, u"pass word & more"},
        {"from UTF-8", DLString::secretFromUtf8("caf\xC3\xA9 \xF0\x9F\x94\x91"), true,
         u"caf\u00e9 \U0001F511"},
        {"ASCII from UTF-8", DLString::secretFromUtf8("pass word"), true, u"pass word"},
        {"plain joined", plain + u"!", false, u"plain text!"},
        {"empty secret", DLString::secret(u""), false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.isSecret(), c.secret);
        EXPECT_TRUE(c.value.equals(c.text));
        if (!c.value.isNull())
            EXPECT_EQ(c.value.getString()[c.value.getLength()], u'\0');
    }
    // toSecret of a secret shares its buffer; of a plain text it copies.
    EXPECT_EQ(secret.toSecret().getString(), secret.getString());
    EXPECT_NE(plain.toSecret().getString(), plain.getString());
}

// A pack's texts lie in one block; each must still behave as a value of its
// own: the text fromUtf8 gives, terminated, shared by copies and tails, and
// valid for as long as any handle to it lives, whatever went before it.
TEST(DLStringPack, EachTextIsAValueOfItsOwn) {
    const std::string longText(3000, 'x'); // grows the pack's room past its first size
    const std::string texts[] = {
        "user@example.org", "", "caf\xC3\xA9 \xF0\x9F\x94\x91", "bad \xC3 and \xFF bytes", longText, "z",
    };
    for (const bool secret : {false, true}) {
        SCOPED_TRACE(secret ? "secret" : "plain");
        DLStringPack pack(secret);
        std::vector<DLString> values;
        for (int round = 0; round < 2; ++round) { // a sealed pack is ready for the next record
            for (const std::string& text : texts)
                pack.addUtf8(text);
            ASSERT_EQ(pack.size(), std::size(texts));
            pack.seal([&](size_t i, DLString&& value) {
                EXPECT_EQ(i, values.size() % std::size(texts));
                values.push_back(std::move(value));
            });
            EXPECT_EQ(pack.size(), 0u);
        }
        ASSERT_EQ(values.size(), 2 * std::size(texts));
        for (size_t i = 0; i < values.size(); ++i) {
            const DLString& value = values[i];
            const DLString expected = DLString::fromUtf8(texts[i % std::size(texts)]);
            SCOPED_TRACE(i);
            EXPECT_TRUE(value.equals(expected));
            EXPECT_EQ(value.isNull(), expected.isNull());
            if (!value.isNull()) {
                EXPECT_EQ(value.isSecret(), secret);
                EXPECT_EQ(value.getString()[value.getLength()], u'\0');
            }
        }
        // Copies and tails outlive the other texts of their block, in any order.
        const DLString copy = values[2], tail = values[0].mid(5), last = values[5];
        values[2] = DLString(u"changed");
        for (size_t i : {0, 4, 3, 5})
            values[i].release();
        EXPECT_EQ(u(copy), u"caf\u00e9 \U0001F511");
        EXPECT_EQ(u(tail), u"example.org");
        EXPECT_EQ(tail.getString()[tail.getLength()], u'\0');
        EXPECT_EQ(u(last), u"z");
        EXPECT_EQ(u(values[2]), u"changed");
        EXPECT_TRUE(values[6].equals(u"user@example.org"));
        EXPECT_EQ(copy.isSecret(), secret);
    }
}

TEST(DLStringPack, ShortenedAndDroppedTexts) {
    DLStringPack pack(true);
    pack.addUtf8("abcdef");
    ASSERT_EQ(pack.lastLength(), 6);
    pack.lastUnits()[1] = u'X';
    pack.shortenLast(3);
    pack.addUtf8("ghi");
    pack.shortenLast(0);
    pack.addUtf8("jk");
    pack.shortenLast(5); // longer than the text: nothing changes
    std::vector<DLString> values;
    pack.seal([&](size_t, DLString&& value) { values.push_back(std::move(value)); });
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(u(values[0]), u"aXc");
    EXPECT_TRUE(values[1].isNull());
    EXPECT_EQ(u(values[2]), u"jk");
    // Cleared texts never reach a block.
    pack.addUtf8("dropped");
    pack.clear();
    pack.addUtf8("kept");
    values.clear();
    pack.seal([&](size_t, DLString&& value) { values.push_back(std::move(value)); });
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(u(values[0]), u"kept");
    // Nothing but empty texts makes no block at all.
    pack.addUtf8("");
    values.clear();
    pack.seal([&](size_t, DLString&& value) { values.push_back(std::move(value)); });
    ASSERT_EQ(values.size(), 1u);
    EXPECT_TRUE(values[0].isNull());
}

// A compact text is the text it was made from in every way a reader sees:
// units, length, null or not, the secret mark (also on the UTF-16 value it
// gives back), and what findNoCase finds; narrow exactly when every unit of
// a non-empty text is below 256.
TEST(DLStringCompact, HoldsEveryTextAsItWas) {
    const char16_t withNul[] = {u'a', 0, u'\u00ff', u'B'};
    const struct Case {
        DLString text;
        bool narrow;
    } cases[] = {
        {DLString(), false},
        {DLString(u"x"), true},
        {DLString(u"user@example.org"), true},
        {DLString(u"caf\u00e9 \u00ff\u0080"), true},
        {DLString(withNul, 4), true},
        {DLString::fromUtf8(std::string(3000, 'L') + "end"), true},
        {DLString(u"\u0100"), false},
        {DLString(u"Key \U0001F511 here"), false},
        {DLString(u"user@example.org").mid(5), true}, // a tail of a shared block
    };
    const DLString needles[] = {DLString(u"X"),       DLString(u"EXAMPLE"), DLString(u"\u00c9"),
                                DLString(u"\u00e9 "), DLString(u"LEND"),    DLString(u"\u0100"),
                                DLString(u"here"),    DLString(),           DLString(withNul + 1, 2)};
    for (const bool secret : {false, true}) {
        for (size_t c = 0; c < std::size(cases); ++c) {
            SCOPED_TRACE(::testing::Message() << (secret ? "secret " : "plain ") << c);
            const DLString text = secret ? cases[c].text.toSecret() : cases[c].text;
            const DLStringCompact compact(text);
            EXPECT_EQ(compact.isNarrow(), cases[c].narrow);
            EXPECT_EQ(compact.isNull(), text.isNull());
            EXPECT_EQ(compact.getLength(), text.getLength());
            EXPECT_EQ(compact.isSecret(), text.isSecret());
            EXPECT_EQ(compact.address() == nullptr, text.isNull());
            for (int i = 0; i < text.getLength(); ++i)
                ASSERT_EQ(compact.unitAt(i), text[i]) << i;
            const DLString back = compact.toString();
            EXPECT_EQ(u(back), u(text));
            EXPECT_EQ(back.isNull(), text.isNull());
            EXPECT_EQ(back.isSecret(), text.isSecret());
            if (!back.isNull())
                EXPECT_EQ(back.getString()[back.getLength()], u'\0');
            for (const DLString& needle : needles) {
                for (int start : {-1, 0, 1, 3, text.getLength() - 1, text.getLength()})
                    EXPECT_EQ(compact.findNoCase(needle, start), text.findNoCase(needle, start))
                        << u(needle).size() << " from " << start;
            }
            // Copies share the text; a secret copy keeps the form and the units.
            DLStringCompact copy = compact;
            const DLStringCompact hidden = compact.toSecret();
            copy = DLStringCompact(DLString(u"other"));
            EXPECT_EQ(u(compact.toString()), u(text));
            EXPECT_EQ(u(hidden.toString()), u(text));
            EXPECT_EQ(hidden.isSecret(), !text.isNull());
            EXPECT_EQ(hidden.isNarrow(), compact.isNarrow());
            EXPECT_TRUE(hidden.toString().isSecret() || text.isNull());
        }
    }
}

// findNoCase of a narrow text looks sixteen bytes at a time for the needle's
// first unit: a match, or a first unit without the rest of the needle, at
// each place of a block and across its end, finds what the wide text finds.
TEST(DLStringCompact, FindNoCaseAtEveryPlace) {
    const DLString needles[] = {DLString(u"forum"), DLString(u"FoRuM"), DLString(u"f"),
                                DLString(u"\u00e9t\u00c9"), DLString(u"1-2")};
    const std::u16string fills[] = {u"fffffffffffffffffffffffffffffffffffffff",
                                    u"..............................."};
    for (const DLString& needle : needles) {
        const std::u16string word(needle.view());
        for (const std::u16string& fill : fills) {
            for (size_t at = 0; at + word.size() <= fill.size(); ++at) {
                for (const bool capital : {false, true}) {
                    std::u16string units = fill;
                    for (size_t k = 0; k < word.size(); ++k) {
                        const char16_t c = word[k];
                        units[at + k] = capital && c >= u'a' && c <= u'z' ? c - 32 : c;
                    }
                    // Also the needle cut short at the end: its first units only.
                    for (const size_t length : {units.size(), at + word.size(), at + word.size() - 1}) {
                        const DLString text(units.substr(0, length).c_str());
                        const DLStringCompact compact(text);
                        ASSERT_EQ(compact.isNarrow(), length > 0);
                        for (const int start : {0, static_cast<int>(at), static_cast<int>(at) + 1})
                            EXPECT_EQ(compact.findNoCase(needle, start), text.findNoCase(needle, start))
                                << "at " << at << " length " << length << " from " << start;
                    }
                }
            }
        }
    }
}

// A pack sealed compact gives every text as fromUtf8 does: all of them in one
// narrow block when every unit fits a byte, else all held wide; texts outlive
// the others of their block, and a cut text is what was kept of it.
TEST(DLStringPack, CompactSealGivesEachTextNarrowOrWide) {
    const std::string longText(3000, 'x');
    const struct Case {
        std::vector<std::string> texts;
        bool narrow;
    } cases[] = {
        {{"user@example.org", "", "caf\xC3\xA9 \xC3\xBF", longText, "z"}, true},
        {{"plain", "one \xC4\x80 wide", ""}, false},
        {{"bad \xC3 and \xFF bytes", "\xF0\x9F\x94\x91"}, false},
        {{"", ""}, true},
    };
    for (const bool secret : {false, true}) {
        for (size_t c = 0; c < std::size(cases); ++c) {
            SCOPED_TRACE(::testing::Message() << (secret ? "secret " : "plain ") << c);
            DLStringPack pack(secret);
            std::vector<DLStringCompact> values;
            for (const std::string& text : cases[c].texts)
                pack.addUtf8(text);
            pack.sealCompact([&](size_t i, DLStringCompact&& value) {
                EXPECT_EQ(i, values.size());
                values.push_back(std::move(value));
            });
            EXPECT_EQ(pack.size(), 0u);
            ASSERT_EQ(values.size(), cases[c].texts.size());
            auto check = [&](size_t i) {
                SCOPED_TRACE(i);
                const DLString expected = DLString::fromUtf8(cases[c].texts[i]);
                EXPECT_EQ(u(values[i].toString()), u(expected));
                EXPECT_EQ(values[i].isNull(), expected.isNull());
                EXPECT_EQ(values[i].isNarrow(), cases[c].narrow && !expected.isNull());
                EXPECT_EQ(values[i].isSecret(), secret && !expected.isNull());
            };
            for (size_t i = 0; i < values.size(); ++i)
                check(i);
            for (size_t i = 0; i + 1 < values.size(); ++i)
                values[i].release(); // the last text outlives the others of its block
            check(values.size() - 1);
        }
    }
    // A text cut short in the pack.
    DLStringPack pack(true);
    pack.addUtf8("abcdef");
    pack.shortenLast(3);
    pack.addUtf8("caf\xC3\xA9");
    pack.addUtf8("");
    std::vector<DLStringCompact> values;
    pack.sealCompact([&](size_t, DLStringCompact&& value) { values.push_back(std::move(value)); });
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(u(values[0].toString()), u"abc");
    EXPECT_EQ(u(values[1].toString()), u"caf\u00e9");
    EXPECT_TRUE(values[2].isNull());
    EXPECT_TRUE(values[0].isNarrow() && values[1].isNarrow() && values[0].isSecret());
    EXPECT_EQ(values[0].findNoCase(DLString(u"BC")), 1);
}

// Names laid out side by side in shared blocks: each is the text fromUtf8
// gives, terminated, and lives as long as a handle to it, whatever happens to
// the names beside it and to the arena.
TEST(DLStringArena, EachNameIsAValueOfItsOwn) {
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) // several blocks
        texts.push_back("name " + std::to_string(i));
    texts.insert(texts.begin() + 500,
                 {"", "caf\xC3\xA9 \xFF", std::string(300, 'L'), std::string(200, 's'), "x"});
    std::vector<DLString> names;
    {
        DLStringArena arena;
        for (const std::string& text : texts)
            names.push_back(arena.fromUtf8(text));
        arena.letGo();
        names.push_back(arena.fromUtf8("after letting go"));
        texts.push_back("after letting go");
    }
    const auto check = [&](size_t i) {
        SCOPED_TRACE(i);
        const DLString expected = DLString::fromUtf8(texts[i]);
        EXPECT_TRUE(names[i].equals(expected));
        EXPECT_EQ(names[i].isNull(), expected.isNull());
        EXPECT_FALSE(names[i].isSecret());
        if (!names[i].isNull()) {
            EXPECT_EQ(names[i].getString()[names[i].getLength()], u'\0');
        }
    };
    for (size_t i = 0; i < names.size(); ++i)
        check(i);
    // Every other name goes or changes; copies and tails of the rest stay.
    const DLString tail = names[1001].mid(2);
    for (size_t i = 0; i < names.size(); i += 2)
        names[i] = i % 4 ? DLString(u"changed") : DLString();
    for (size_t i = 1; i < names.size(); i += 2)
        check(i);
    names.clear();
    EXPECT_TRUE(tail.equals(DLString::fromUtf8(texts[1001]).mid(2)));
}
