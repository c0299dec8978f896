#include "imaging/bmp_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "page_fixture.h"

namespace brelvin {
namespace {

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

TEST(BmpImage, ReadsPageStreams) {
    for (const std::int32_t color : {0, 1, 2}) {
        const auto bytes = test::MakePage(41, 7, color, 200);
        const BmpImage image = test::ParseOrDie(bytes);
        EXPECT_EQ(image.width, 41);
        EXPECT_EQ(image.height, 7);
        EXPECT_TRUE(image.top_down);
        EXPECT_EQ(image.x_pixels_per_metre, 7873);
        EXPECT_EQ(DotsPerInch(image.x_pixels_per_metre), 200);
        EXPECT_EQ(image.palette.size(), color == 2 ? 0u : (color == 1 ? 256u : 2u));
        EXPECT_TRUE(image.HasGreyPalette());
        EXPECT_EQ(image.Row(0), bytes.data() + bytes.size() - image.row_bytes * 7);
    }
}

TEST(BmpImage, RefusesBytesTheHeadersDoNotFit) {
    const auto good = test::MakePage(33, 9, 1);
    const struct {
        const char* name;
        void (*damage)(std::vector<std::uint8_t>&);
    } cases[] = {
        {"truncated rows", [](auto& b) { b.resize(b.size() - 1); }},
        {"truncated header", [](auto& b) { b.resize(40); }},
        {"not BM", [](auto& b) { b[0] = 'X'; }},
        {"pixel offset past the end", [](auto& b) { Put32(b, 10, 0x7FFFFFFF); }},
        {"pixel offset inside the header", [](auto& b) { Put32(b, 10, 20); }},
        {"huge width", [](auto& b) { Put32(b, 18, 0x7FFFFFFF); }},
        {"zero width", [](auto& b) { Put32(b, 18, 0); }},
        {"negative width", [](auto& b) { Put32(b, 18, static_cast<std::uint32_t>(-5)); }},
        {"huge height", [](auto& b) { Put32(b, 22, 0x80000000u); }},
        {"4 bits", [](auto& b) { b[28] = 4; }},
        {"compressed", [](auto& b) { Put32(b, 30, 1); }},
        {"palette too large", [](auto& b) { Put32(b, 46, 257); }},
        {"info header too large", [](auto& b) { Put32(b, 14, 0xFFFFFFF0u); }},
        {"info header too small", [](auto& b) { Put32(b, 14, 12); }},
    };
    for (const auto& c : cases) {
        auto bytes = good;
        c.damage(bytes);
        std::string error;
        EXPECT_FALSE(ParseBmp(bytes.data(), bytes.size(), &error).has_value()) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    EXPECT_FALSE(ParseBmp(nullptr, 0, nullptr).has_value());
}

}  // namespace
}  // namespace brelvin
