// Reading items' cipher texts again from an archive file's data block: only
// the <data> text of an <item> of <data><items> counts, at its place among
// them, whatever else the document holds around or inside it.
#include "DLSourceTexts.h"
#include "ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One find call. place is the index among the items, id is the id expected there, and maxLength is
// the longest text accepted.
struct Query {
    uint32_t place;
    int id;
    std::optional<std::string> text; // none: not found
    size_t maxLength = 100000;
};

// The queries run in order on one reader, which only moves forward through the file.
struct Case {
    const char* what;
    std::string xml;
    std::vector<Query> queries; // asked in this order
};

// Wraps item elements in a minimal document, with an empty forms list ahead of items.
std::string items(const std::string& inside) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><forms/><items>" + inside + "</items></data>\n";
}

class SourceTexts : public ::testing::Test {
protected:
    fs::path dir;
    // The folder is named after the process id, and remove_all first clears anything left by an
    // earlier run that had the same id.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qv_source_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The archive is found by folder and file name only, and both point into the fixture's folder.
    DLArchiveSettings settingsFor(const char* name) const {
        DLArchiveSettings settings;
        settings.folder = DLString(dir.c_str());
        settings.fileName = DLString(name);
        return settings;
    }
};

// Each case is written as its own archive and read with a fresh DLSourceTexts. Asking about a
// place the reader has already passed finds nothing, even if it was found before, as in "a place
// passed". A wrong id at a place fails that query only. Later places are still found. A text
// longer than maxLength is not found, for example 8 characters with a limit of 7, while one
// exactly as long is found. An id of "005" reads as 5, and "6x" or a missing id attribute matches
// nothing, not even id 0.
TEST_F(SourceTexts, FindsEachItemsTextAtItsPlaceOnly) {
    const std::string longText(40000, 'Q'); // over several of the reader's chunks
    const std::vector<Case> cases = {
        {"two items",
         items("<item id=\"5\" name=\"a\"><data>QUJD</data><files/></item>"
               "<item id=\"6\"><data>REVG</data></item>"),
         {{0, 5, "QUJD"}, {1, 6, "REVG"}}},
        {"another id at the place, then the next place",
         items("<item id=\"5\"><data>QUJD</data></item><item id=\"6\"><data>REVG</data></item>"),
         {{0, 7, std::nullopt}, {1, 6, "REVG"}}},
        {"a place passed",
         items("<item id=\"5\"><data>QUJD</data></item><item id=\"6\"><data>REVG</data></item>"),
         {{1, 6, "REVG"}, {0, 5, std::nullopt}, {1, 6, std::nullopt}}},
        {"a place past the last item",
         items("<item id=\"5\"><data>QUJD</data></item>"),
         {{3, 5, std::nullopt}}},
        {"look-alikes in comments, sections, declarations and other lists",
         "<?xml version=\"1.0\"?><!DOCTYPE data [<!ELEMENT item ANY><!-- > -->]>"
         "<!-- <items><item id=\"9\"><data>WA==</data></item></items> -->"
         "<data><forms><form id=\"1\"><items><item id=\"8\"><data>WA==</data></item></items></form></forms>"
         "<items><![CDATA[<item id=\"9\"><data>WA==</data></item>]]><?pi <item id=\"9\"> ?>"
         "<item id='5' name=\"a>b/c\" note='x\"/>'><data>QUJD</data></item>"
         "<item id=\"6\"/><item id=\"7\" ><data>R0hJ</data></item></items></data>",
         {{0, 5, "QUJD"}, {1, 6, std::nullopt}, {2, 7, "R0hJ"}}},
        {"a section and a comment whose ends follow a run of their first character",
         items("<![CDATA[a]]]><!-- x ---><item id=\"5\"><data>QUJD</data></item>"
               "<!-- y -- --><item id=\"6\"><data>REVG</data></item>"),
         {{0, 5, "QUJD"}, {1, 6, "REVG"}}},
        {"a plain item has no text",
         items("<item id=\"5\"><fields><field id=\"1\">x</field></fields></item>"),
         {{0, 5, std::nullopt}}},
        {"a data element deeper inside the item is not its text",
         items("<item id=\"5\"><fields><data>WA==</data></fields><data>QUJD</data></item>"),
         {{0, 5, "QUJD"}}},
        {"a comment inside the text, a look-alike in it",
         items("<item id=\"5\"><data>QU<!-- </data></item><item id=\"6\"><data>WA== -->JD</data></item>"
               "<item id=\"6\"><data>REVG</data></item>"),
         {{0, 5, std::nullopt}, {1, 6, "REVG"}}},
        {"a text longer than asked",
         items("<item id=\"5\"><data>QUJDREVG</data></item>"),
         {{0, 5, std::nullopt, 7}}},
        {"a text as long as asked, across chunks",
         items("<item id=\"5\"><data>" + longText + "</data></item>"),
         {{0, 5, longText, longText.size()}}},
        {"ids as the reader takes them or not at all",
         items("<item id=\"005\"><data>QUJD</data></item><item id=\"6x\"><data>REVG</data></item>"
               "<item name=\"id\"><data>R0hJ</data></item>"),
         {{0, 5, "QUJD"}, {1, 6, std::nullopt}, {2, 0, std::nullopt}}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c].what);
        const std::string name = "case" + std::to_string(c) + ".arch";
        ArchiveBuilder::writeWithText(dir.string(), name.c_str(), cases[c].xml);
        DLSourceTexts source(settingsFor(name.c_str()));
        ASSERT_TRUE(source.start());
        for (const Query& q : cases[c].queries) {
            // The result text is compared only when a query reports success.
            std::string text = "left over";
            const bool found = source.find(q.place, q.id, q.maxLength, text);
            EXPECT_EQ(found, q.text.has_value()) << "place " << q.place;
            if (found && q.text)
                EXPECT_EQ(text, *q.text) << "place " << q.place;
        }
        // A sound file finishes with 0 even when some queries found nothing.
        EXPECT_EQ(source.finish(), 0);
    }
}

TEST_F(SourceTexts, OnlyAWholeSoundFileVouchesForItsTexts) {
    const std::string xml = items("<item id=\"5\"><data>QUJD</data></item>");
    ArchiveBuilder::writeWithText(dir.string(), "sound.arch", xml);
    {
        DLSourceTexts source(settingsFor("sound.arch"));
        ASSERT_TRUE(source.start());
        EXPECT_EQ(source.finish(), 0); // nothing asked: the block is read to its end all the same
    }
    // A byte of the data block changed: whatever was found, the verdict is not 0.
    const fs::path damaged = dir / "damaged.arch";
    fs::copy_file(dir / "sound.arch", damaged);
    const auto size = fs::file_size(damaged);
    {
        std::FILE* f = std::fopen(damaged.c_str(), "r+b");
        ASSERT_TRUE(f);
        // The byte 6 from the end is read and then written back with bits flipped. The file keeps
        // its size, and only its contents differ.
        std::fseek(f, static_cast<long>(size) - 6, SEEK_SET);
        const int c = std::fgetc(f);
        std::fseek(f, static_cast<long>(size) - 6, SEEK_SET);
        std::fputc(c ^ 0x55, f);
        std::fclose(f);
    }
    DLSourceTexts source(settingsFor("damaged.arch"));
    // Depending on where the damage falls, start may fail or the lookup may still succeed. Only
    // the verdict of finish is checked.
    if (source.start()) {
        std::string text;
        source.find(0, 5, 100, text);
    }
    EXPECT_NE(source.finish(), 0);
    // No file, and not an archive: nothing starts, nothing is found.
    DLSourceTexts none(settingsFor("none.arch"));
    EXPECT_FALSE(none.start());
    std::string text;
    EXPECT_FALSE(none.find(0, 5, 100, text));
    // finish reports a failure whenever start did not succeed.
    EXPECT_NE(none.finish(), 0);
    std::FILE* f = std::fopen((dir / "text.arch").c_str(), "wb");
    // The text is long enough to fill a header, so start must reject its contents, not its length.
    std::fputs("not an archive at all, but long enough to have a header's worth of bytes in it ..........."
               "...........................................................................",
               f);
    std::fclose(f);
    DLSourceTexts notArchive(settingsFor("text.arch"));
    EXPECT_FALSE(notArchive.start());
    EXPECT_NE(notArchive.finish(), 0);
}

} // namespace
