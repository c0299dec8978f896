// The codes on separator sheets: a QR code and a barcode written by
// ZXing-cpp's own writer, printed at a separator's size and read back from
// the page in every depth the device sends, turned or not; a page of text
// bears none.
#include "ocr/page_codes.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../output/page_fixture.h"

namespace brelvin {
namespace {

// An A5 page at `dpi` with the code of `text` in `format`, `mm` wide, at
// (20 mm, 20 mm); turned a quarter when `sideways`.
std::vector<std::uint8_t> PageWithCode(ZXing::BarcodeFormat format, const std::string& text,
                                       std::int32_t color, std::int32_t dpi, double mm,
                                       bool sideways) {
    // With no margin and a requested size of 0 by 0, the writer gives its smallest matrix, one
    // cell per module. The scaling is left to the painter below, which also supplies the white
    // border the code needs.
    const ZXing::BitMatrix code = ZXing::MultiFormatWriter(format).setMargin(0).encode(text, 0, 0);
    // Millimetres to pixels in whole numbers, multiplying before dividing: at 300 dpi, 148 mm is
    // 444000 / 254 = 1748 pixels, and the 20 mm offset is 236.
    const std::int32_t width = 148 * dpi * 10 / 254;
    const std::int32_t height = 210 * dpi * 10 / 254;
    const auto pixels = static_cast<std::int32_t>(mm * dpi / 25.4);
    const std::int32_t at = 20 * dpi * 10 / 254;
    // A linear barcode comes back as a single row, which has to be stretched downwards; a QR code
    // has as many rows as columns.
    const bool bars = code.height() == 1;
    return test::MakePageFrom(sideways ? height : width, sideways ? width : height, color, dpi,
                              [&](std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) {
                                  // Maps a page pixel back to the upright sheet. Sideways, the
                                  // code's left-to-right direction runs down the page and its top
                                  // faces the right edge, a clockwise quarter turn.
                                  const std::int32_t across = sideways ? y : x;
                                  const std::int32_t down = sideways ? (width - 1 - x) : y;
                                  rgb[0] = rgb[1] = rgb[2] = 255;
                                  const std::int32_t cx = across - at;
                                  const std::int32_t cy = down - at;
                                  // Bars 70 mm wide are 826 pixels at 300 dpi, so they stand 275
                                  // high.
                                  const std::int32_t high = bars ? pixels / 3 : pixels;
                                  if (cx < 0 || cy < 0 || cx >= pixels || cy >= high) {
                                      return;
                                  }
                                  // The bounds check above keeps cx below pixels, so the
                                  // rounded-down quotient stays below code.width() and get() is
                                  // never asked for a cell outside the matrix.
                                  const std::int32_t column = cx * code.width() / pixels;
                                  const std::int32_t row = bars ? 0 : cy * code.height() / high;
                                  if (code.get(column, row)) {
                                      rgb[0] = rgb[1] = rgb[2] = 10;
                                  }
                              });
}

TEST(PageCodes, ASeparatorsCodeIsReadInEveryDepthAndTurn) {
    struct Case {
        ZXing::BarcodeFormat format;
        std::string text;
        double mm;
    };
    // The accented text checks that UTF-8 bytes come back unchanged; the Code 128 entry takes the
    // single-row path.
    const Case cases[] = {
        {ZXing::BarcodeFormat::QRCode, "Invoice-4711", 40},
        {ZXing::BarcodeFormat::QRCode, "Receipts/2027 \xC3\xA9t\xC3\xA9", 30},
        {ZXing::BarcodeFormat::Code128, "PATCHT", 70},
    };
    for (const Case& one : cases) {
        for (const std::int32_t color : {0, 1, 2}) {
            for (const bool sideways : {false, true}) {
                SCOPED_TRACE(one.text + ", colour mode " + std::to_string(color) +
                             (sideways ? ", sideways" : ""));
                const auto bytes = PageWithCode(one.format, one.text, color, 300, one.mm, sideways);
                const std::optional<std::string> found = FindCode(test::ParseOrDie(bytes), 300);
                // Ends the test here, since the next line dereferences the optional.
                ASSERT_TRUE(found.has_value());
                EXPECT_EQ(*found, one.text);
            }
        }
    }
}

TEST(PageCodes, APageOfTextOrPatternBearsNone) {
    const test::DrawnPage letter = test::DrawTextPage(1240, 1754, 150, test::LetterLines(12));
    // A zero width means the page was not drawn; the skip passes over the pattern check as well.
    if (letter.width == 0) {
        GTEST_SKIP() << "ImageMagick cannot draw the page";
    }
    const auto letter_bytes = letter.Bitmap(1, 150);
    EXPECT_FALSE(FindCode(test::ParseOrDie(letter_bytes), 150).has_value());
    const auto pattern = test::MakePage(800, 1000, 2, 150);
    EXPECT_FALSE(FindCode(test::ParseOrDie(pattern), 150).has_value());
}

}  // namespace
}  // namespace brelvin
