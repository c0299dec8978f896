// A page turned round has each pixel where its opposite was, at every
// depth and at widths that leave padding at the rows' ends.
#include "imaging/turn_page.h"

#include <gtest/gtest.h>

#include "page_fixture.h"

namespace brelvin {
namespace {

TEST(TurnPage, EachPixelGoesToItsOppositeAndTwiceIsTheSamePage) {
    for (const std::int32_t color : {0, 1, 2}) {
        for (const auto& [width, height] : {std::pair{13, 7}, std::pair{40, 30}, std::pair{9, 1}}) {
            SCOPED_TRACE("colour " + std::to_string(color) + " " + std::to_string(width) + "x" +
                         std::to_string(height));
            const auto original = test::MakePage(width, height, color, 75);
            auto bytes = original;
            const BmpImage page = test::ParseOrDie(bytes);
            auto* pixels = bytes.data() + (page.pixels - bytes.data());
            ASSERT_TRUE(TurnPageRound(page, pixels));
            const BmpImage was = test::ParseOrDie(original);
            const BmpImage turned = test::ParseOrDie(bytes);
            for (std::int32_t y = 0; y < height; ++y) {
                for (std::int32_t x = 0; x < width; ++x) {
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
                    ASSERT_EQ(at(turned, x, y), at(was, width - 1 - x, height - 1 - y))
                        << x << "," << y;
                }
            }
            ASSERT_TRUE(TurnPageRound(turned, pixels));
            EXPECT_EQ(bytes, original);
        }
    }
}

}  // namespace
}  // namespace brelvin
