// Blank pages as scanners deliver them (paper grain, noise, dust, the
// shadow along the sheet's edge, what shows through from a printed front)
// are found blank; a page with a pencilled word or a line of a pen is not.
#include "imaging/blank_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "page_fixture.h"

namespace brelvin {
namespace {

// An A4 sheet at `dpi` as a feeder scans its empty back: paper a little
// below white with noise, scattered lone dark specks, a few specks of dust,
// and a dark shadow along the left and bottom edges.
struct ScannedSheet {
    std::int32_t dpi = 300;

    std::int32_t Width() const { return 2480 * dpi / 300; }
    std::int32_t Height() const { return 3508 * dpi / 300; }

    // Grain of a standard deviation of 6 grey levels around 232, drawn once
    // and picked by a hash of the position: a page of millions of pixels is
    // made in a moment.
    std::vector<std::uint8_t> grain = [] {
        std::mt19937 random(12345);
        std::normal_distribution<double> normal(232.0, 6.0);
        std::vector<std::uint8_t> values(1 << 16);
        for (auto& value : values) {
            value = static_cast<std::uint8_t>(std::clamp(normal(random), 0.0, 255.0));
        }
        return values;
    }();

    std::uint8_t Paper(std::int32_t x, std::int32_t y) const {
        auto hash =
            static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
        hash ^= hash >> 13;
        hash *= 0x5bd1e995u;
        hash ^= hash >> 15;
        std::uint8_t grey = grain[hash & 0xFFFF];
        if ((hash >> 16) % 10000 == 0) {
            grey = 40;  // a lone speck
        }
        if (x < Width() / 60 || y > Height() - Height() / 60) {
            grey = static_cast<std::uint8_t>(60 + (x % 7) * 5);  // the edge's shadow
        }
        // Dust: a few specks of 2 x 2 pixels.
        for (const auto& [dx, dy] : {std::pair{0.3, 0.2}, {0.7, 0.6}, {0.5, 0.9}}) {
            const auto sx = static_cast<std::int32_t>(dx * Width());
            const auto sy = static_cast<std::int32_t>(dy * Height());
            if (x >= sx && x < sx + 2 && y >= sy && y < sy + 2) {
                grey = 90;
            }
        }
        return grey;
    }
};

// A handwritten word: a wavy stroke `length` pixels long, two pixels wide.
bool OnStroke(std::int32_t x, std::int32_t y, std::int32_t x0, std::int32_t y0, std::int32_t length,
              std::int32_t dpi) {
    if (x < x0 || x >= x0 + length) {
        return false;
    }
    const double wave = std::sin((x - x0) * 0.15 * 300 / dpi) * 10.0 * dpi / 300;
    return std::abs(y - (y0 + static_cast<std::int32_t>(wave))) <= 1;
}

TEST(BlankPages, EmptySheetsAreBlankAndMarkedOnesAreNot) {
    const struct {
        const char* name;
        std::int32_t color;
        std::int32_t dpi;
        std::uint8_t word_grey;     // 255: no word
        std::uint8_t show_through;  // grey of mirrored print from the front; 255: none
        bool blank;
    } cases[] = {
        {"an empty grey sheet", 1, 300, 255, 255, true},
        {"an empty colour sheet", 2, 150, 255, 255, true},
        {"an empty black-and-white sheet", 0, 150, 255, 255, true},
        {"print showing through from the front", 1, 150, 255, 212, true},
        {"one pencilled word", 1, 300, 150, 255, false},
        {"one pencilled word at 150 dpi", 1, 150, 150, 255, false},
        {"one word in pen, black and white", 0, 150, 20, 255, false},
        {"one pencilled word over print showing through", 2, 150, 150, 212, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScannedSheet sheet;
        sheet.dpi = c.dpi;
        const std::int32_t x0 = sheet.Width() / 2;
        const std::int32_t y0 = sheet.Height() / 3;
        const std::int32_t length = c.dpi / 2;  // a word of half an inch
        const auto bytes = test::MakePageFrom(
            sheet.Width(), sheet.Height(), c.color, c.dpi,
            [&](std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) {
                std::uint8_t grey = sheet.Paper(x, y);
                if (c.show_through != 255 && y % 40 < 12 && (x / 9) % 3 != 0 &&
                    y > sheet.Height() / 10 && y < sheet.Height() * 9 / 10) {
                    grey = std::min(grey, c.show_through);
                }
                if (c.word_grey != 255 && OnStroke(x, y, x0, y0, length, c.dpi)) {
                    grey = c.word_grey;
                }
                rgb[0] = rgb[1] = rgb[2] = grey;
            });
        const BmpImage page = test::ParseOrDie(bytes);
        EXPECT_EQ(IsBlankPage(page), c.blank) << "ink " << MeasureInk(page).Fraction();
    }
}

TEST(BlankPages, ALineInColouredInkIsInk) {
    // A blue ball pen: dark by its luminance, though its blue is high.
    const auto bytes = test::MakePageFrom(1240, 1754, 2, 150,
                                          [](std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) {
                                              const bool line = y == 800 && x > 500 && x < 600;
                                              rgb[0] = line ? 20 : 240;
                                              rgb[1] = line ? 40 : 240;
                                              rgb[2] = line ? 200 : 240;
                                          });
    EXPECT_FALSE(IsBlankPage(test::ParseOrDie(bytes)));
}

TEST(BlankPages, OnlyTheMarginsMarkedIsBlank) {
    // A hole punch's shadow and a staple near the edge are not content.
    const auto bytes = test::MakePageFrom(
        1240, 1754, 1, 150, [](std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) {
            const bool hole = std::hypot(x - 25.0, y - 877.0) < 18.0;
            const bool staple = y >= 20 && y < 24 && x > 30 && x < 70;
            rgb[0] = rgb[1] = rgb[2] = hole || staple ? 30 : 245;
        });
    EXPECT_TRUE(IsBlankPage(test::ParseOrDie(bytes)));
}

}  // namespace
}  // namespace brelvin
