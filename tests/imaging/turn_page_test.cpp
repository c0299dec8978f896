// A page turned round has each pixel where its opposite was, and one
// turned a quarter where the turn takes it, at every depth, in both row
// orders and at widths that leave padding at the rows' ends.
#include "imaging/turn_page.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "independent_readers.h"
#include "page_fixture.h"
#include "test_support.h"

namespace brelvin {
namespace {

// Pixel (x, y) of `image` as 0xRRGGBB.
std::uint32_t RgbAt(const BmpImage& image, std::int32_t x, std::int32_t y) {
    const std::uint8_t* row = image.Row(y);
    const auto px = static_cast<std::size_t>(x);
    // Only depths of 24, 8 and 1 bits are told apart; whatever is neither 24 nor 8 is read as one
    // bit a pixel.
    switch (image.bits_per_pixel) {
        case 24:
            // The bytes lie blue, green, red, so the third one goes to the top of the 0xRRGGBB
            // value.
            return static_cast<std::uint32_t>(row[3 * px + 2] << 16 | row[3 * px + 1] << 8 |
                                              row[3 * px]);
        case 8:
            return image.palette[row[px]];
        default:
            // The leftmost pixel is the highest bit of its byte: pixel 10 is in byte 1, shifted
            // down by 5.
            return image.palette[(row[px / 8] >> (7 - px % 8)) & 1];
    }
}

// The same page stored bottom row first, as bitmap files usually are.
std::vector<std::uint8_t> StoredBottomUp(const std::vector<std::uint8_t>& top_down) {
    const BmpImage page = test::ParseOrDie(top_down);
    std::vector<std::uint8_t> bytes = top_down;
    // Everything before the pixels counts as header here, the palette included, and stays as it
    // was copied.
    const auto headers = static_cast<std::size_t>(page.pixels - top_down.data());
    const std::uint32_t height = static_cast<std::uint32_t>(page.height);
    // The height field of a bitmap is at byte 22, and its sign gives the row order: a positive
    // value means the bottom row comes first.
    std::memcpy(bytes.data() + 22, &height, 4);  // little-endian machines only run these tests
    for (std::int32_t y = 0; y < page.height; ++y) {
        // Row y moves to slot height - 1 - y, so of 7 rows the first goes to slot 6. Whole rows
        // are copied, padding included.
        std::memcpy(
            bytes.data() + headers + static_cast<std::size_t>(page.height - 1 - y) * page.row_bytes,
            page.Row(y), page.row_bytes);
    }
    return bytes;
}

TEST(TurnPage, EachPixelGoesToItsOppositeAndTwiceIsTheSamePage) {
    for (const std::int32_t color : {0, 1, 2}) {
        // At 13 wide the rows need padding at every depth, 39 bytes becoming 40 in colour; at 40
        // wide only the one-bit rows do. With 13x7 and 9x1 the middle pixel is its own opposite,
        // and 9x1 has no second row to swap with.
        for (const auto& [width, height] : {std::pair{13, 7}, std::pair{40, 30}, std::pair{9, 1}}) {
            SCOPED_TRACE("colour " + std::to_string(color) + " " + std::to_string(width) + "x" +
                         std::to_string(height));
            const auto original = test::MakePage(width, height, color, 75);
            auto bytes = original;
            const BmpImage page = test::ParseOrDie(bytes);
            // The parsed page gives only a const pointer, so the same place is reached through the
            // vector. The page is turned in place, which is why `original` is kept apart for
            // comparison.
            auto* pixels = bytes.data() + (page.pixels - bytes.data());
            ASSERT_TRUE(TurnPageRound(page, pixels));
            const BmpImage was = test::ParseOrDie(original);
            const BmpImage turned = test::ParseOrDie(bytes);
            for (std::int32_t y = 0; y < height; ++y) {
                for (std::int32_t x = 0; x < width; ++x) {
                    // Reads the stored value without the palette, so a changed index shows even
                    // where two entries have the same colour. The order in which colour bytes are
                    // packed is free, as both sides use the same one.
                    const auto at = [&](const BmpImage& image, std::int32_t px, std::int32_t py) {
                        const std::uint8_t* row = image.Row(py);
                        switch (image.bits_per_pixel) {
                            case 24:
                                return static_cast<int>(row[3 * px] | row[3 * px + 1] << 8 |
                                                        row[3 * px + 2] << 16);
                            case 8:
                                return static_cast<int>(row[px]);
                            default:
                                return (row[px / 8] >> (7 - px % 8)) & 1;
                        }
                    };
                    // In a 13x7 page, pixel (0, 0) must now hold what was at (12, 6).
                    ASSERT_EQ(at(turned, x, y), at(was, width - 1 - x, height - 1 - y))
                        << x << "," << y;
                }
            }
            ASSERT_TRUE(TurnPageRound(turned, pixels));
            // Compares the whole file, so the headers and the padding bytes must come back as well
            // as the pixels.
            EXPECT_EQ(bytes, original);
        }
    }
}

TEST(TurnPage, AQuarterTurnTakesEachPixelWhereTheTurnGoesAndTheOtherWayBack) {
    for (const std::int32_t color : {0, 1, 2}) {
        for (const auto& [width, height] : {std::pair{13, 7}, std::pair{40, 30}, std::pair{9, 1}}) {
            for (const bool top_down : {true, false}) {
                for (const bool clockwise : {true, false}) {
                    SCOPED_TRACE("colour " + std::to_string(color) + " " + std::to_string(width) +
                                 "x" + std::to_string(height) +
                                 (top_down ? " top down" : " bottom up") +
                                 (clockwise ? " clockwise" : " anticlockwise"));
                    std::vector<std::uint8_t> original = test::MakePage(width, height, color, 75);
                    // A page scanned at 75 x 150 dpi: the resolutions swap too.
                    const std::uint32_t tall = 5906;
                    // Byte 42 holds the vertical resolution in pixels per metre, and 5906 is 150
                    // dpi. With equal resolutions a missing swap would go unnoticed.
                    std::memcpy(original.data() + 42, &tall, 4);
                    if (!top_down) {
                        original = StoredBottomUp(original);
                    }
                    const BmpImage page = test::ParseOrDie(original);
                    const std::vector<std::uint8_t> bytes =
                        TurnPageQuarter(page, original.data(), clockwise);
                    const BmpImage turned = test::ParseOrDie(bytes);
                    // The loops below take their limits from the turned page and index the
                    // original by them, so wrong sizes must stop the test here.
                    ASSERT_EQ(turned.width, height);
                    ASSERT_EQ(turned.height, width);
                    EXPECT_EQ(turned.top_down, top_down);
                    EXPECT_EQ(turned.x_pixels_per_metre, page.y_pixels_per_metre);
                    EXPECT_EQ(turned.y_pixels_per_metre, page.x_pixels_per_metre);
                    EXPECT_EQ(turned.palette, page.palette);
                    for (std::int32_t y = 0; y < turned.height; ++y) {
                        for (std::int32_t x = 0; x < turned.width; ++x) {
                            // For a 13x7 page turned clockwise, the new top left pixel comes from
                            // (0, 6), the old bottom left; turned anticlockwise, it comes from
                            // (12, 0), the old top right.
                            ASSERT_EQ(RgbAt(turned, x, y), clockwise
                                                               ? RgbAt(page, y, height - 1 - x)
                                                               : RgbAt(page, width - 1 - y, x))
                                << x << "," << y;
                        }
                    }
                    // Turning back must restore every byte, including the header with its swapped
                    // sizes and resolutions, the row order and the padding.
                    EXPECT_EQ(TurnPageQuarter(turned, bytes.data(), !clockwise), original);

                    // The turned 13x7 page is 7 pixels wide, which needs padding at each depth: 21
                    // bytes become 24 in colour, 7 become 8 in grey and 1 becomes 4 at one bit.
                    if (width != 13) {
                        continue;  // the readers judge the page with padding
                    }
                    test::TempDir dir;
                    const std::string path = dir / "turned.bmp";
                    test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
                    const auto verdicts = test::JudgeImage(path);
                    ASSERT_EQ(test::Problems(verdicts), "");
                    for (const auto& verdict : verdicts) {
                        // A verdict can come without a decoded picture; there are then no pixels
                        // to compare, and the check for problems above is all that applies to it.
                        if (!verdict.image) {
                            continue;
                        }
                        SCOPED_TRACE(verdict.reader);
                        ASSERT_EQ(verdict.image->width, turned.width);
                        ASSERT_EQ(verdict.image->height, turned.height);
                        for (std::int32_t y = 0; y < turned.height; ++y) {
                            for (std::int32_t x = 0; x < turned.width; ++x) {
                                const std::uint8_t* rgb = verdict.image->At(x, y);
                                // The turned page was compared with the original above, so
                                // agreeing with it here means the reader sees the right picture,
                                // not just a readable file.
                                ASSERT_EQ(
                                    static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]),
                                    RgbAt(turned, x, y))
                                    << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(TurnPage, AQuarterTurnOfADepthItDoesNotKnowIsRefused) {
    std::vector<std::uint8_t> original = test::MakePage(8, 4, 1, 75);
    BmpImage page = test::ParseOrDie(original);
    // Only the parsed description is changed; the bytes remain those of an 8-bit page. The refusal
    // is an empty vector, so a caller has to test for that before parsing the result.
    page.bits_per_pixel = 4;
    EXPECT_TRUE(TurnPageQuarter(page, original.data(), true).empty());
}

}  // namespace
}  // namespace brelvin
