// The letter the simulated device scans for "picture=letter": printed
// lines of known words in DejaVu Sans 12 pt, drawn through FreeType, so
// that text recognition and orientation detection have real text to read.
// FreeType is loaded only for this picture (libfreetype.so.6), and the font
// is DejaVu Sans from fonts-dejavu-core.
//
// The lines' baselines are kLetterFirstBaselineMm from the top and
// kLetterLineGapMm apart; they start kLetterLeftMm from the left.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace brelvin::sim {

inline constexpr const char* kLetterLines[] = {
    "Brelvin Scanning Services, 12 Harbour Road",
    "Invoice number 4711 of the twelfth of December",
    "Dear customer,",
    "thank you for your order of twelve boxes of paper.",
    "The amount of 250 euros was paid in full on Monday.",
    "Your next delivery will arrive within three weeks.",
    "If anything is missing from the boxes, please write",
    "to us at the address above, naming the invoice number.",
    "We are glad to answer every question about the order.",
    "Please keep this letter for your records and taxes.",
    "Kind regards,",
    "the accounts department",
};
inline constexpr double kLetterFirstBaselineMm = 40.0;
inline constexpr double kLetterLineGapMm = 8.0;

// Where the lines go: the letter's twelve, or a page full of text (the
// letter's lines over and over, 5 mm apart from 20 mm to 280 mm: 53 lines,
// about 400 words, as dense as a printed report).
struct LetterLayout {
    double first_baseline_mm = kLetterFirstBaselineMm;
    double line_gap_mm = kLetterLineGapMm;
    int lines = static_cast<int>(std::size(kLetterLines));
};
inline constexpr LetterLayout kLetterLayout{};
inline constexpr LetterLayout kFullPageLayout{20.0, 5.0, 53};
inline constexpr double kLetterLeftMm = 25.0;
inline constexpr double kLetterPoints = 12.0;
inline constexpr const char* kLetterFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The letter's ink, a strip of rows per printed line.
class LetterInk {
  public:
    // Draws the letter for a page `width` pixels wide at the resolutions
    // given; null with the reason in `error` when FreeType or the font is
    // missing.
    static std::unique_ptr<LetterInk> Draw(std::int32_t width, std::int32_t x_dpi,
                                           std::int32_t y_dpi, const LetterLayout& layout,
                                           std::string* error);

    // How much ink (0 none .. 255 full) covers pixel (x, y) of the page.
    [[nodiscard]] std::uint8_t Coverage(std::int32_t x, std::int32_t y) const;

  private:
    struct Strip {
        std::int32_t top = 0;
        std::int32_t height = 0;
        std::vector<std::uint8_t> coverage;  // height rows of width
    };
    std::int32_t width_ = 0;
    std::vector<Strip> strips_;
};

}  // namespace brelvin::sim
