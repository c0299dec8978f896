#include "codes/push_codes.h"

#include <algorithm>
#include <cctype>

namespace brelvin {
namespace {

// A row's panel words, separated by "|", in lower case.
bool NamesWord(std::string_view words, std::string_view word) {
    while (!words.empty()) {
        const std::size_t bar = words.find('|');
        const std::string_view candidate = words.substr(0, bar);
        if (candidate.size() == word.size() &&
            std::equal(candidate.begin(), candidate.end(), word.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            })) {
            return true;
        }
        words = bar == std::string_view::npos ? std::string_view() : words.substr(bar + 1);
    }
    return false;
}

constexpr char CodeCharacter(std::uint8_t code) {
    return static_cast<char>('0' + code);
}

template <typename Row, std::size_t N>
std::optional<char> CodeForWord(const Row (&rows)[N], std::string_view word) {
    for (const Row& row : rows) {
        if (NamesWord(row.words, word)) {
            return CodeCharacter(row.code);
        }
    }
    return std::nullopt;
}

struct ResolutionRow {
    std::uint8_t code;
    std::int32_t dpi;
    std::string_view words;
};
constexpr ResolutionRow kResolutions[] = {
    {0, 75, "75"}, {1, 150, "150"}, {2, 300, "300"}, {3, 600, "600"}, {4, 200, "200"},
};

struct ColourRow {
    std::uint8_t code;
    std::string_view words;
};
constexpr ColourRow kColours[] = {
    {0, "lineart|binary|bw|black_white|halftone"},
    {1, "gray|grey|grayscale|greyscale"},
    {2, "color|colour|rgb|24bit color"},
};

struct PaperRow {
    std::uint8_t code;
    std::int32_t width;   // 1/1200 inch
    std::int32_t height;  // 1/1200 inch
    bool a3_only;
    std::string_view words;
};
// The odd-looking values (12140 beside 12142, 10204 beside 10200) are what
// the devices expect.
constexpr PaperRow kPaperSizes[] = {
    {0, 9921, 14031, false, "a4"},        {1, 6992, 9921, false, "a5"},
    {2, 9921, 6992, false, ""},  // A5 across (A3 model: as code 1)
    {3, 8598, 12142, false, "b5|jis b5"}, {4, 10205, 14031, false, ""},    // the full flatbed area
    {5, 10200, 13200, false, "letter"},   {6, 4252, 2598, false, "card"},  // business card
    {7, 10200, 16800, false, "legal"},    {8, 10200, 15590, false, ""},    // 216 x 330 mm
    {9, 8315, 11811, false, "iso b5"},    {10, 4961, 6992, false, "a6"},
    {13, 14031, 19842, false, "a3"},      {14, 12756, 18426, false, ""},  // 8K
    {15, 9212, 12756, false, ""},                                         // 16K
    {16, 12756, 9212, false, ""},                                         // 16K across
    {18, 9921, 14031, true, ""},                                          // A4
    {20, 6047, 8598, false, "b6"},                                        // JIS B6
    {21, 6616, 10204, false, ""},                                         // 140 x 216 mm
    {22, 13180, 20408, false, ""},                                        // 279 x 432 mm
    {23, 12140, 17196, false, "b4"},                                      // JIS B4
    {24, 8598, 12142, true, ""},                                          // JIS B5
    {25, 10200, 13200, true, ""},                                         // Letter
};
constexpr PaperSize kFullArea = {10205, 14031, false};

struct SaveTypeRow {
    std::uint8_t code;
    std::int32_t file_type;
    std::int32_t tevin_file_type;
    std::string_view words;
};
constexpr SaveTypeRow kSaveTypes[] = {
    {0, kSaveTif, kSaveTif, "tiff|tif"}, {1, kSaveJpg, kSaveJpg, "jpg|jpeg"},
    {2, kSavePdf, kSavePdf, "pdf"},      {3, kSaveOfd, kSaveBmp, ""},
    {4, kSaveOfd, kSaveOfd, "ofd"},      {5, kSavePng, kSavePng, "png"},
};
constexpr SaveType kUnknownSaveType = {kSavePdf, false};

struct SourceRow {
    std::uint8_t code;
    std::string_view words;
};
// With the words network scanners' events name their sources by
// (InputSource: Platen, ADF, ADFDuplex).
constexpr SourceRow kSources[] = {
    {0, "flatbed|platen|0|false"},
    {1, "adf|feeder|adf front|1|true"},
    {2, "adfduplex"},
};

}  // namespace

std::optional<std::int32_t> ResolutionFromCode(std::uint8_t code) {
    for (const ResolutionRow& row : kResolutions) {
        if (row.code == code) {
            return row.dpi;
        }
    }
    return std::nullopt;
}

PaperSize PaperSizeFromCode(std::uint8_t code, bool merro_a3) {
    if (code == 2 && merro_a3) {
        return {6992, 9921, true};
    }
    for (const PaperRow& row : kPaperSizes) {
        if (row.code == code) {
            if (row.a3_only && !merro_a3) {
                return kFullArea;
            }
            return {row.width, row.height, true};
        }
    }
    return kFullArea;
}

std::string PaperNameFromCode(std::uint8_t code, bool merro_a3) {
    struct Named {
        std::uint8_t code;
        std::string_view name;
    };
    static constexpr Named kNames[] = {
        {0, "A4"},     {1, "A5"},      {3, "JIS B5"},  {5, "Letter"},  {7, "Legal"},
        {9, "ISO B5"}, {10, "A6"},     {13, "A3"},     {14, "8K"},     {15, "16K"},
        {18, "A4"},    {20, "JIS B6"}, {23, "JIS B4"}, {24, "JIS B5"}, {25, "Letter"}};
    const PaperSize size = PaperSizeFromCode(code, merro_a3);
    if (!size.known) {
        return {};
    }
    for (const Named& named : kNames) {
        if (named.code == code && !(code == 2 && merro_a3)) {
            return std::string(named.name);
        }
    }
    const auto mm = [](std::int32_t twelve_hundredths) {
        return std::to_string((twelve_hundredths * 254 + 6000) / 12000);
    };
    return mm(size.width) + " x " + mm(size.height) + " mm";
}

SaveType SaveTypeFromCode(std::uint8_t code, bool tevin) {
    for (const SaveTypeRow& row : kSaveTypes) {
        if (row.code == code) {
            return {tevin ? row.tevin_file_type : row.file_type, true};
        }
    }
    return kUnknownSaveType;
}

std::optional<char> ResolutionCodeForWord(std::string_view word) {
    return CodeForWord(kResolutions, word);
}

std::optional<char> ColourCodeForWord(std::string_view word) {
    return CodeForWord(kColours, word);
}

std::optional<char> PaperCodeForWord(std::string_view word) {
    return CodeForWord(kPaperSizes, word);
}

std::optional<char> SaveTypeCodeForWord(std::string_view word) {
    return CodeForWord(kSaveTypes, word);
}

std::optional<char> SourceCodeForWord(std::string_view word) {
    return CodeForWord(kSources, word);
}

}  // namespace brelvin
