/*
 * Tests conversion between UTF-8 and UTF-16, lengths and cuts counted in UTF-16 units, and case
 * handling that touches ASCII letters alone.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace brelvin::platform {
namespace {

TEST(TextEncoding, RoundTripsAcrossPlanes) {
    const std::string text = "Scans \xE6\x89\xAB\xE6\x8F\x8F \xF0\x9F\x93\x84";  // CJK + emoji
    const std::u16string units = Utf8ToUtf16(text);
    EXPECT_EQ(units.size(), 6u + 2u + 1u + 2u);  // the emoji takes a surrogate pair
    EXPECT_EQ(Utf16ToUtf8(units), text);
    EXPECT_EQ(Utf16Length(text), units.size());
}

TEST(TextEncoding, InvalidInputBecomesReplacementCharacters) {
    // The literal is split because the b would otherwise be read as another digit of the hex
    // escape.
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD");  // overlong "/"
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(TextEncoding, TruncationNeverSplitsACharacter) {
    const std::string text = "ab\xF0\x9F\x93\x84";  // 2 + 2 units
    // A limit of 3 falls between the two halves of the surrogate pair, so the whole emoji is
    // dropped.
    EXPECT_EQ(TruncateToUtf16Units(text, 3), "ab");
    EXPECT_EQ(TruncateToUtf16Units(text, 4), text);
    EXPECT_EQ(TruncateToUtf16Units(text, 0), "");
}

TEST(TextEncoding, CaseFoldingIsAsciiOnly) {
    EXPECT_EQ(AsciiUpper("-push_param \xC3\xA9"), "-PUSH_PARAM \xC3\xA9");
    EXPECT_TRUE(EqualsIgnoringAsciiCase("File Prefix", "FILE PREFIX"));
    // The trailing blank counts as a difference.
    EXPECT_FALSE(EqualsIgnoringAsciiCase("Prefix", "Prefix "));
}

}  // namespace
}  // namespace brelvin::platform
