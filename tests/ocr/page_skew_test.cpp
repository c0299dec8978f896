// Pages fed askew: Leptonica finds the angle of their printed lines, and
// the page turned by it lies straight, at its own size, in every depth the
// device sends; a straight page, a page without print and a photo are left
// as they are. The pages are drawn and turned by ImageMagick.
#include "ocr/page_skew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../output/page_fixture.h"

namespace brelvin {
namespace {

TEST(PageSkew, AnAskewLetterIsFoundAndTurnedStraightInEveryDepth) {
    for (const std::int32_t degrees : {-5, -2, 3, 6}) {
        const test::DrawnPage drawn =
            test::DrawTextPage(1240, 1754, 150, test::LetterLines(12), degrees);
        if (drawn.width == 0) {
            GTEST_SKIP() << "ImageMagick cannot draw the page";
        }
        for (const std::int32_t color : {0, 1, 2}) {
            SCOPED_TRACE("turned " + std::to_string(degrees) + ", colour mode " +
                         std::to_string(color));
            std::vector<std::uint8_t> bytes = drawn.Bitmap(color, 150);
            const BmpImage page = test::ParseOrDie(bytes);
            const std::optional<double> skew = FindSkew(page, 150);
            ASSERT_TRUE(skew.has_value());
            // ImageMagick turns clockwise; straightening turns it back.
            EXPECT_NEAR(*skew, -degrees, 0.3);
            std::uint8_t* pixels = bytes.data() + (page.pixels - bytes.data());
            ASSERT_TRUE(TurnPageBy(page, pixels, *skew));
            const std::optional<double> left = FindSkew(page, 150);
            if (left) {
                EXPECT_LT(std::fabs(*left), 0.3);
            }
        }
    }
}

TEST(PageSkew, PagesWithoutLinesToGoByAreLeftAsTheyAre) {
    const test::DrawnPage straight = test::DrawTextPage(1240, 1754, 150, test::LetterLines(12), 0);
    if (straight.width == 0) {
        GTEST_SKIP() << "ImageMagick cannot draw the page";
    }
    const auto straight_bytes = straight.Bitmap(1, 150);
    EXPECT_FALSE(FindSkew(test::ParseOrDie(straight_bytes), 150).has_value());
    // An empty sheet, and the engine's colour test pattern (no lines).
    for (const auto& bytes :
         {test::MakePageFrom(800, 1000, 1, 150,
                             [](std::int32_t, std::int32_t, std::uint8_t rgb[3]) {
                                 rgb[0] = rgb[1] = rgb[2] = 250;
                             }),
          test::MakePage(800, 1000, 2, 150)}) {
        EXPECT_FALSE(FindSkew(test::ParseOrDie(bytes), 150).has_value());
    }
}

}  // namespace
}  // namespace brelvin
