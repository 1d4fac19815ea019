/*
 * Checks that PlatformResources::find returns the built-in documents by type and name. It also
 * checks that the XML forms document opens with an XML declaration and ends in one NUL, and that
 * the language file is little-endian UTF-16 with a byte-order mark, CRLF line ends and a zero
 * final unit. Lookups ignore letter case in the type, and unknown names fail with both outputs
 * cleared.
 */
#include "PlatformResources.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

TEST(PlatformResources, FindsTheBuiltInDocumentsAndEndsThemWithNul) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(PlatformResources::find("XMLFORMS", "#168", data, size));
    ASSERT_GT(size, 100u);
    const std::string forms(reinterpret_cast<const char*>(data), size);
    EXPECT_EQ(forms.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" ?>", 0), 0u);
    EXPECT_EQ(forms.back(), '\0');
    // The first NUL sitting at size - 1 proves it is the only one, so the text reads whole as a C
    // string.
    EXPECT_EQ(forms.find('\0'), size - 1);

    ASSERT_TRUE(PlatformResources::find("LanguageFile", "#136", data, size));
    ASSERT_GE(size, 8u);
    EXPECT_EQ(size % 2, 0u);
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xFE);
    EXPECT_EQ(data[size - 2], 0);
    EXPECT_EQ(data[size - 1], 0);
    // Every LF is preceded by CR; no CR stands alone.
    int lines = 0;
    // Starts past the two-byte mark and reads each unit low byte first; a CR can never be the last
    // unit, since that is zero, so the look-ahead stays inside.
    for (size_t i = 2; i + 1 < size; i += 2) {
        const unsigned unit = data[i] | (data[i + 1] << 8);
        if (unit == '\n') {
            ++lines;
            ASSERT_EQ(data[i - 2] | (data[i - 1] << 8), '\r') << "at byte " << i;
        } else if (unit == '\r') {
            ASSERT_EQ(data[i + 2] | (data[i + 3] << 8), '\n') << "at byte " << i;
        }
    }
    EXPECT_GT(lines, 300);
}

TEST(PlatformResources, LooksUpWithoutCaseAndRefusesUnknownNames) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    EXPECT_TRUE(PlatformResources::find("xmlforms", "#168", data, size));
    EXPECT_TRUE(PlatformResources::find("LANGUAGEFILE", "#136", data, size));
    for (const auto& [type, name] : {std::pair{"XMLFORMS", "#169"}, std::pair{"XMLFORMS", "168"},
                                     std::pair{"LanguageFile", "#168"}, std::pair{"", ""}}) {
        // Outputs are primed with non-null values so the checks show that a failed lookup resets
        // them.
        data = reinterpret_cast<const unsigned char*>("x");
        size = 1;
        EXPECT_FALSE(PlatformResources::find(type, name, data, size)) << type << " " << name;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);
    }
}
