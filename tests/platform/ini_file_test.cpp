/*
 * Pins down how INI text is parsed and looked up. A table of cases feeds text straight to the
 * parser, one rule per case, while the remaining tests cover what comes before it: decoding by
 * byte order mark, and files that cannot be read.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace brelvin::platform {
namespace {

struct LookupCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* expected;  // nullptr: missing
};

class IniLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FollowsTheLookupRules) {
    const auto& c = GetParam();
    const auto value = IniFile::Parse(c.text).Get(c.section, c.key);
    if (c.expected == nullptr) {
        // The value is streamed only when the check fails, which is when there is one to
        // dereference.
        EXPECT_FALSE(value.has_value()) << *value;
    } else {
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.expected);
    }
}

// Sections of the same name act as one, searched from the top: [S] a=1, [T], [S] k=3 gives 3 for
// k, but an earlier k=1 in the first [S] would win. The case name becomes part of the test name,
// so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniLookup,
    testing::Values(
        LookupCase{"plain", "[TWAIN]\nFile Prefix=abc\n", "TWAIN", "File Prefix", "abc"},
        LookupCase{"names_ignore_case", "[twain]\nfile prefix=abc\n", "TWAIN", "FILE PREFIX",
                   "abc"},
        LookupCase{"values_keep_case", "[TWAIN]\nIsTevin=True\n", "TWAIN", "IsTevin", "True"},
        LookupCase{"trimmed", "  [ TWAIN ]  \r\n  Registry =  SOFTWARE\\X  \r\n", "TWAIN",
                   "Registry", "SOFTWARE\\X"},
        LookupCase{"quotes_removed", "[S]\nk=\" padded \"\n", "S", "k", " padded "},
        LookupCase{"single_quotes_removed", "[S]\nk='x'\n", "S", "k", "x"},
        LookupCase{"unmatched_quote_kept", "[S]\nk=\"x\n", "S", "k", "\"x"},
        LookupCase{"semicolon_in_value", "[S]\nk=a;b\n", "S", "k", "a;b"},
        LookupCase{"comment_line", "[S]\n;k=1\nk=2\n", "S", "k", "2"},
        LookupCase{"first_match_wins", "[S]\nk=1\nk=2\n[S]\nk=3\n", "S", "k", "1"},
        LookupCase{"later_duplicate_section", "[S]\na=1\n[T]\n[S]\nk=3\n", "S", "k", "3"},
        LookupCase{"empty_value", "[S]\nk=\n", "S", "k", ""},
        LookupCase{"equals_in_value", "[S]\nk=a=b\n", "S", "k", "a=b"},
        LookupCase{"key_before_any_section", "k=1\n[S]\n", "S", "k", nullptr},
        LookupCase{"other_section", "[S]\nk=1\n[T]\n", "T", "k", nullptr},
        LookupCase{"missing_key", "[S]\nk=1\n", "S", "x", nullptr},
        LookupCase{"line_without_equals", "[S]\nk\n", "S", "k", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IniFile, ReadsUtf16LittleEndianWithByteOrderMark) {
    test::TempDir dir;
    const std::u16string text = u"[Simplified_Chinese]\r\nPush UI Title=\u626B\u63CF\r\n";
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        // Low byte first: U+626B is written as 6B 62.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    test::WriteFile(dir / "p.ini", bytes);
    // The result is UTF-8, three bytes for each of the two characters, and the names still match
    // without regard to case.
    EXPECT_EQ(ReadIniString(dir / "p.ini", "simplified_chinese", "push ui title"),
              "\xE6\x89\xAB\xE6\x8F\x8F");
}

TEST(IniFile, SkipsUtf8ByteOrderMark) {
    EXPECT_EQ(IniFile::Parse(DecodeTextFile("\xEF\xBB\xBF[S]\nk=v\n")).Get("S", "k"), "v");
}

// A missing file is told apart from a missing key only by Load; ReadIniString gives the caller's
// default.
TEST(IniFile, MissingFileGivesTheDefault) {
    EXPECT_EQ(ReadIniString("/nonexistent/brelvin.ini", "S", "k", "dflt"), "dflt");
    EXPECT_FALSE(IniFile::Load("/nonexistent/brelvin.ini").has_value());
}

}  // namespace
}  // namespace brelvin::platform
