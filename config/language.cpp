#include "config/language.h"

#include <array>

namespace brelvin {

namespace {

struct Language {
    std::string_view name;
    std::string_view code;
};

constexpr std::array<Language, kLanguageCount> kLanguages = {{
    {"Simplified_Chinese", "zhcn"},
    {"English", "enus"},
    {"Japanese", "ja"},
    {"Russian", "ru"},
    {"Portuguese", "pt"},
    {"Spanish", "esmx"},
    {"French", "fr"},
    {"Polish", "pl"},
    {"German", "de"},
    {"Italian", "it"},
    {"Arabic", "ar"},
    {"Turkish", "tr"},
    {"Danish", "enus"},
    {"Finnish", "enus"},
    {"Dutch", "enus"},
    {"Czech", "enus"},
    {"Norwegian", "no"},
    {"Swedish", "sv"},
    {"Slovak", "enus"},
    {"Hungarian", "enus"},
    {"Traditional_Chinese", "zhtw"},
    {"Hebrew", "he"},
    {"Korean", "ko"},
    {"Romanian", "ro"},
    {"Bulgarian", "bu"},
}};

// The registry value is compared in this order; languages that are only
// reachable through the system locale are not in the list.
constexpr std::array<int, 19> kRegistryComparisonOrder = {0, 20, 1,  3, 9,  6, 10, 5,  16, 17,
                                                          2, 8,  11, 7, 21, 4, 22, 23, 24};

struct LcidRange {
    int index;
    std::uint16_t first;
    int count;  // LCIDs first, first + 0x400, ...
};

// Every set of sub-languages in the table is a run with step 0x400.
constexpr LcidRange kLcidRanges[] = {
    {10, 0x0401, 16}, {0, 0x0804, 1},  {0, 0x1004, 1},  {20, 0x0404, 1}, {20, 0x0C04, 1},
    {20, 0x1404, 1},  {1, 0x0409, 13}, {2, 0x0411, 1},  {3, 0x0419, 1},  {4, 0x0416, 2},
    {5, 0x040A, 21},  {6, 0x040C, 6},  {7, 0x0415, 1},  {8, 0x0407, 5},  {9, 0x0410, 2},
    {11, 0x041F, 1},  {12, 0x0406, 1}, {13, 0x040B, 1}, {14, 0x0413, 2}, {15, 0x0405, 1},
    {16, 0x0414, 2},  {17, 0x041D, 2}, {18, 0x041B, 1}, {19, 0x040E, 1}, {21, 0x040D, 1},
    {22, 0x0412, 1},  {23, 0x0418, 1}, {24, 0x0402, 1},
};

std::size_t ClampIndex(int index) {
    return static_cast<std::size_t>((index >= 0 && index < kLanguageCount) ? index
                                                                           : kLanguageEnglish);
}

}  // namespace

std::string_view LanguageName(int index) {
    return kLanguages[ClampIndex(index)].name;
}

std::string_view LanguageCodeOf(int index) {
    return kLanguages[ClampIndex(index)].code;
}

std::optional<int> LanguageIndexFromRegistryValue(std::string_view value) {
    for (const int index : kRegistryComparisonOrder) {
        if (value == kLanguages[static_cast<std::size_t>(index)].name) {
            return index;
        }
    }
    return std::nullopt;
}

int LanguageIndexFromLcid(std::uint16_t lcid) {
    for (const auto& range : kLcidRanges) {
        for (int k = 0; k < range.count; ++k) {
            if (lcid == range.first + k * 0x400) {
                return range.index;
            }
        }
    }
    return kLanguageEnglish;
}

}  // namespace brelvin
