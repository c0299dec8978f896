/*
 * Checks the arithmetic that turns scan parameters into a BMP page: rows, padded line lengths,
 * header fields, palette and file size, and then the work on the rows themselves.
 * ComputePageGeometry comes first, because its result sizes the buffers that MakeBmpHeader and
 * FillRow write to. SwapRedBlue needs no geometry and is tested on plain byte rows.
 */
#include "scan/page_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "scan/scan_request.h"

namespace brelvin {
namespace {

// Reads a little-endian number byte by byte, whatever the alignment or the byte order of the host.
// The caller must make sure that at + 3 lies inside the vector.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Width and height count 1/1200 inch: 14031 at 300 dpi is 14031 * 300 / 1200 = 3507 rows, with the
// fraction cut. reported_ppl is the driver's own pixel count, which may differ from the one the
// width gives.
ScanParameters Params(std::int32_t dpi, std::int32_t color, std::int32_t width, std::int32_t height,
                      std::int32_t reported_ppl) {
    ScanParameters p;
    p.nXRes = p.nYRes = dpi;
    p.nColor = color;
    p.nWidth = width;
    p.nHeight = height;
    p.nPixelsPerLine = reported_ppl;
    return p;
}

TEST(PageGeometry, BitmapExamples) {
    // row_bytes is the stored line, padded to a multiple of 4, and driver_bytes the line as
    // delivered. A b/w line of 2480 pixels has 310 bytes and is stored in 312, so the file has 62
    // + 312 * 3507 = 1094246 bytes. In the 600 dpi case the driver reports 4961 pixels, but the
    // width gives 4960, and the page keeps 4960.
    const struct {
        const char* name;
        ScanParameters params;
        std::uint32_t rows, pixels, row_bytes, driver_bytes, header, file_size, ppm;
    } cases[] = {
        {"A4 colour 300", Params(300, 2, 9921, 14031, 2480), 3507, 2480, 7440, 7440, 54, 26092134,
         11811},
        {"A4 b/w 300", Params(300, 0, 9921, 14031, 2480), 3507, 2480, 312, 310, 62, 1094246, 11811},
        {"A4 grey 300", Params(300, 1, 9921, 14031, 2480), 3507, 2480, 2480, 2480, 1078, 8698438,
         11811},
        {"A4 colour 600, one pixel too many", Params(600, 2, 9921, 14031, 4961), 7015, 4960, 14880,
         14883, 54, 54 + 14880u * 7015u, 23622},
        {"200 dpi", Params(200, 1, 9921, 14031, 1653), 2338, 1653, 1656, 1653, 1078,
         1078 + 1656u * 2338u, 7873},
        {"shorter than a line", Params(75, 1, 9921, 15, 620), 0, 620, 620, 620, 1078, 1078, 2952},
    };
    for (const auto& c : cases) {
        const PageGeometry g = ComputePageGeometry(c.params, BitsPerPixelForColor(c.params.nColor));
        EXPECT_EQ(g.total_lines, c.rows) << c.name;
        EXPECT_EQ(g.pixels_per_line, c.pixels) << c.name;
        EXPECT_EQ(g.bytes_per_line, c.row_bytes) << c.name;
        EXPECT_EQ(g.driver_line_bytes, c.driver_bytes) << c.name;
        EXPECT_EQ(g.HeaderBytes(), c.header) << c.name;
        EXPECT_EQ(g.FileBytes(), c.file_size) << c.name;

        std::vector<std::uint8_t> header(g.HeaderBytes());
        // Fatal on a mismatch, since the fixed offsets read below mean nothing if the header has
        // another length.
        ASSERT_EQ(MakeBmpHeader(g, header.data()), c.header) << c.name;
        EXPECT_EQ(header[0], 'B');
        EXPECT_EQ(header[1], 'M');
        EXPECT_EQ(Get32(header, 2), c.file_size) << c.name;
        EXPECT_EQ(Get32(header, 10), c.header) << c.name;
        EXPECT_EQ(Get32(header, 14), 40u);
        EXPECT_EQ(Get32(header, 18), c.pixels);
        // A negative height tells BMP readers that the top row comes first, so rows can be stored
        // in the order they are scanned.
        EXPECT_EQ(static_cast<std::int32_t>(Get32(header, 22)), -static_cast<std::int32_t>(c.rows));
        EXPECT_EQ(header[26] | (header[27] << 8), 1);
        EXPECT_EQ(header[28] | (header[29] << 8), static_cast<int>(g.bits_per_pixel));
        EXPECT_EQ(Get32(header, 30), 0u);
        EXPECT_EQ(Get32(header, 34), c.row_bytes * c.rows);
        EXPECT_EQ(Get32(header, 38), c.ppm) << c.name;
        EXPECT_EQ(Get32(header, 42), c.ppm) << c.name;
        // Palette entries take 4 bytes each: (1078 - 54) / 4 = 256 for grey, (62 - 54) / 4 = 2 for
        // b/w and 0 for colour.
        EXPECT_EQ(Get32(header, 46), (c.header - 54) / 4);
        EXPECT_EQ(Get32(header, 50), 0u);
    }
}

TEST(PageGeometry, PixelsPerMetre) {
    // The exact figures matter: 200 dpi gives 7873, although 200 / 0.0254 cut to a whole number
    // would be 7874. A different formula can agree on the other resolutions and still fail here.
    const std::pair<int, int> cases[] = {
        {75, 2952}, {150, 5905}, {200, 7873}, {300, 11811}, {600, 23622}};
    for (const auto& [dpi, ppm] : cases) {
        EXPECT_EQ(PixelsPerMetre(dpi), ppm) << dpi;
    }
}

TEST(PageGeometry, PalettesAreGreyRamps) {
    for (const std::int32_t color : {0, 1}) {
        const PageGeometry g =
            ComputePageGeometry(Params(300, color, 1200, 1200, 300), BitsPerPixelForColor(color));
        std::vector<std::uint8_t> header(g.HeaderBytes());
        MakeBmpHeader(g, header.data());
        const std::size_t entries = (header.size() - 54) / 4;
        for (std::size_t i = 0; i < entries; ++i) {
            // With 2 entries the levels are 0 and 255; with 256 entries the level equals the
            // index.
            const auto level = static_cast<std::uint8_t>(i * 255 / (entries - 1));
            EXPECT_EQ(header[54 + 4 * i], level);
            EXPECT_EQ(header[55 + 4 * i], level);
            EXPECT_EQ(header[56 + 4 * i], level);
            EXPECT_EQ(header[57 + 4 * i], 0);
        }
    }
}

TEST(PageGeometry, RowsArePaddedOrCut) {
    // 1 bit, 2480 pixels: the driver's 310 bytes, then 2 padding bytes.
    PageGeometry bw = ComputePageGeometry(Params(300, 0, 9921, 1200, 2480), 1);
    std::vector<std::uint8_t> line(bw.driver_line_bytes, 0xA5);
    // Filled with a value other than zero, so the padding bytes come out as 0 only if FillRow
    // writes them.
    std::vector<std::uint8_t> row(bw.bytes_per_line, 0xEE);
    FillRow(bw, line.data(), row.data());
    EXPECT_EQ(row[309], 0xA5);
    EXPECT_EQ(row[310], 0);
    EXPECT_EQ(row[311], 0);

    // 24 bits, one pixel more from the driver: its last pixel is dropped.
    PageGeometry colour = ComputePageGeometry(Params(600, 2, 9921, 1200, 4961), 24);
    std::vector<std::uint8_t> long_line(colour.driver_line_bytes);
    // Consecutive values make a line that is copied from the wrong offset show up.
    for (std::size_t i = 0; i < long_line.size(); ++i) {
        long_line[i] = static_cast<std::uint8_t>(i);
    }
    std::vector<std::uint8_t> colour_row(colour.bytes_per_line);
    FillRow(colour, long_line.data(), colour_row.data());
    // Compares the 14880 bytes of the stored row; the driver's line has 14883, and its last 3 are
    // left out.
    EXPECT_TRUE(std::equal(colour_row.begin(), colour_row.end(), long_line.begin()));
}

TEST(PageGeometry, SwapRedBlue) {
    // Two rows of 8 bytes: two pixels of 3 bytes, then 2 bytes of padding.
    std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    EXPECT_TRUE(SwapRedBlue(2, rows.data(), 8, 2));
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0}));
    // No rows, no row length or no pixels: the function answers false.
    EXPECT_FALSE(SwapRedBlue(0, rows.data(), 8, 2));
    EXPECT_FALSE(SwapRedBlue(2, rows.data(), 0, 2));
    EXPECT_FALSE(SwapRedBlue(2, rows.data(), 8, 0));
}

// Rows wide enough for the 16-pixel blocks, with the pixels left over, and
// row padding that must stay untouched.
TEST(PageGeometry, SwapRedBlueOnWideRowsMatchesPixelByPixel) {
    for (const std::uint32_t pixels : {15u, 16u, 17u, 31u, 32u, 33u, 47u, 100u, 1240u}) {
        // Rounds the row up to a multiple of 4: 17 pixels take 51 bytes and get 1 byte of padding,
        // 16 pixels take 48 and get none.
        const std::uint32_t step = (pixels * 3 + 3) & ~3u;
        const std::uint32_t row_count = 3;
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(step) * row_count);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The first and third byte of a pixel differ by 14 or 15 in this pattern, so a swap
            // that was left out cannot go unnoticed.
            rows[i] = static_cast<std::uint8_t>(i * 7 + i / 5);
        }
        // Starts as a full copy, padding included, so the comparison below also catches a write
        // into the padding.
        std::vector<std::uint8_t> expected = rows;
        for (std::uint32_t r = 0; r < row_count; ++r) {
            for (std::uint32_t x = 0; x < pixels; ++x) {
                std::swap(expected[r * step + x * 3], expected[r * step + x * 3 + 2]);
            }
        }
        EXPECT_TRUE(SwapRedBlue(row_count, rows.data(), step, pixels));
        EXPECT_EQ(rows, expected) << pixels << " pixels";
    }
}

}  // namespace
}  // namespace brelvin
