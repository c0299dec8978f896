// A black-and-white page as CCITT Group 4: what libtiff decodes from the
// TIFF is the page, black as black, filled out with white to the canvas;
// and the strip the PDF embeds is where the TIFF says it is.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/tiff_writer.h"
#include "page_fixture.h"
#include "test_support.h"

namespace brelvin {
namespace {

TEST(Group4, ThePageComesBackBitForBitAndWhiteBeyondIt) {
    // MakePage's black and white: black where (x / 4 + y / 4) is even.
    const auto bytes = test::MakePage(101, 50, 0, 300);
    const BmpImage page = test::ParseOrDie(bytes);
    const auto g4 = EncodeG4Tiff(page, 120, 60);
    ASSERT_TRUE(g4.has_value());
    EXPECT_EQ(g4->width, 120);
    EXPECT_EQ(g4->height, 60);
    ASSERT_LE(g4->strip_offset + g4->strip_length, g4->bytes.size());
    test::TempDir folder;
    const std::string path = folder / "page.tif";
    test::WriteFile(path, g4->bytes);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::uint16_t compression = 0;
    std::uint16_t photometric = 0;
    const toff_t* offsets = nullptr;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
    EXPECT_EQ(compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
    ASSERT_NE(offsets, nullptr);
    EXPECT_EQ(offsets[0], g4->strip_offset);
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(TIFFStripSize(tiff)));
    ASSERT_GT(TIFFReadEncodedStrip(tiff, 0, decoded.data(), static_cast<tmsize_t>(decoded.size())),
              0);
    TIFFClose(tiff);
    const std::size_t row_bytes = (120 + 7) / 8;
    for (std::size_t y = 0; y < 60; ++y) {
        for (std::size_t x = 0; x < 120; ++x) {
            const unsigned byte = decoded[y * row_bytes + x / 8];
            const bool black_bit = ((byte >> (7U - x % 8U)) & 1U) != 0;
            const bool black = x < 101 && y < 50 && (x / 4 + y / 4) % 2 == 0;
            ASSERT_EQ(black_bit, black) << x << "," << y;
        }
    }
}

TEST(Group4, OnlyBlackAndWhitePagesAreEncoded) {
    for (const std::int32_t color : {1, 2}) {
        const auto bytes = test::MakePage(40, 20, color, 300);
        EXPECT_FALSE(EncodeG4Tiff(test::ParseOrDie(bytes)).has_value()) << color;
    }
}

}  // namespace
}  // namespace brelvin
