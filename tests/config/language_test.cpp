#include "config/language.h"

#include <gtest/gtest.h>

namespace brelvin {
namespace {

TEST(Language, RegistryValuesMatchOnlyListedNamesExactly) {
    EXPECT_EQ(LanguageIndexFromRegistryValue("Simplified_Chinese"), 0);
    EXPECT_EQ(LanguageIndexFromRegistryValue("Traditional_Chinese"), 20);
    EXPECT_EQ(LanguageIndexFromRegistryValue("Bulgarian"), 24);
    EXPECT_EQ(LanguageIndexFromRegistryValue("Norwegian"), 16);
    // Languages reachable only through the locale, other case, extra blanks.
    for (const char* value : {"Danish", "Finnish", "Dutch", "Czech", "Slovak", "Hungarian",
                              "english", "ENGLISH", "English ", ""}) {
        EXPECT_FALSE(LanguageIndexFromRegistryValue(value).has_value()) << value;
    }
}

TEST(Language, EveryListedLcidSelectsItsLanguage) {
    const struct {
        int index;
        std::uint16_t first;
        int count;
    } runs[] = {
        {10, 0x0401, 16}, {0, 0x0804, 1},  {0, 0x1004, 1},  {20, 0x0404, 1}, {20, 0x0C04, 1},
        {20, 0x1404, 1},  {1, 0x0409, 13}, {2, 0x0411, 1},  {3, 0x0419, 1},  {4, 0x0416, 2},
        {5, 0x040A, 21},  {6, 0x040C, 6},  {7, 0x0415, 1},  {8, 0x0407, 5},  {9, 0x0410, 2},
        {11, 0x041F, 1},  {12, 0x0406, 1}, {13, 0x040B, 1}, {14, 0x0413, 2}, {15, 0x0405, 1},
        {16, 0x0414, 2},  {17, 0x041D, 2}, {18, 0x041B, 1}, {19, 0x040E, 1}, {21, 0x040D, 1},
        {22, 0x0412, 1},  {23, 0x0418, 1}, {24, 0x0402, 1},
    };
    int listed = 0;
    for (const auto& run : runs) {
        for (int k = 0; k < run.count; ++k) {
            const auto lcid = static_cast<std::uint16_t>(run.first + k * 0x400);
            EXPECT_EQ(LanguageIndexFromLcid(lcid), run.index) << std::hex << lcid;
            ++listed;
        }
    }
    EXPECT_EQ(listed, 89);
    // Just past the ends of the runs, and unlisted languages, give English.
    for (const int lcid :
         {0x4401, 0x3809, 0x580A, 0x1C0C, 0x1807, 0x0C10, 0x0422, 0x1804, 0x0000}) {
        EXPECT_EQ(LanguageIndexFromLcid(static_cast<std::uint16_t>(lcid)), kLanguageEnglish)
            << std::hex << lcid;
    }
}

TEST(Language, CodesAndNames) {
    EXPECT_EQ(LanguageCodeOf(24), "bu");
    EXPECT_EQ(LanguageCodeOf(5), "esmx");
    for (const int index : {12, 13, 14, 15, 18, 19}) {
        EXPECT_EQ(LanguageCodeOf(index), "enus");
    }
    EXPECT_EQ(LanguageName(12), "Danish");
    EXPECT_EQ(LanguageName(20), "Traditional_Chinese");
}

}  // namespace
}  // namespace brelvin
