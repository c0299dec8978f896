/*
 * Builds page bitmaps in memory for the output tests and reads them back as images. MakePageFrom
 * does the layout, taking the sizes from the scan code's own geometry and each pixel from a
 * callback; MakePage feeds it a fixed pattern and DrawnPage::Bitmap feeds it grey pixels.
 * DrawTextPage gets such pixels from ImageMagick through a temporary PGM file. A parsed image
 * points into the byte vector it came from, so that vector has to outlive it.
 */
#include "page_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "test_support.h"

#include "output/single_pdf_writer.h"
#include "scan/page_geometry.h"
#include "scan/scan_request.h"

namespace brelvin::test {

void ExpectedRgb(std::int32_t color, std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) {
    if (color == 2) {
        // The casts wrap at 256: at x = 100 red is 300 - 256 = 44.
        rgb[0] = static_cast<std::uint8_t>(x * 3);
        rgb[1] = static_cast<std::uint8_t>(y * 5);
        rgb[2] = static_cast<std::uint8_t>(x + y);
    } else if (color == 1) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(x + 2 * y);
    } else {
        // The blocks are 4 pixels square: pixel (5, 0) gives 1 + 0, which is odd, and so is white.
        rgb[0] = rgb[1] = rgb[2] = ((x / 4 + y / 4) % 2 == 0) ? 0 : 255;
    }
}

std::vector<std::uint8_t> MakePageFrom(
    std::int32_t width, std::int32_t height, std::int32_t color, std::int32_t dpi,
    const std::function<void(std::int32_t x, std::int32_t y, std::uint8_t rgb[3])>& pixel) {
    ScanParameters p;
    p.nXRes = p.nYRes = dpi;
    p.nColor = color;
    // The size is given in 1/1200 inch. The division rounds down, and the added unit keeps the
    // result from falling short of the page: 40 pixels at 75 dpi give 641.
    p.nWidth = width * 1200 / dpi + 1;
    p.nHeight = height * 1200 / dpi + 1;
    p.nPixelsPerLine = width;
    const PageGeometry g = ComputePageGeometry(p, BitsPerPixelForColor(color));
    // The vector starts out as zeros, so row padding and the black pixels of a one-bit page need
    // no writing.
    std::vector<std::uint8_t> page(g.FileBytes());
    MakeBmpHeader(g, page.data());
    for (std::uint32_t y = 0; y < g.total_lines; ++y) {
        std::uint8_t* row = page.data() + g.HeaderBytes() + y * g.bytes_per_line;
        for (std::uint32_t x = 0; x < g.pixels_per_line; ++x) {
            std::uint8_t rgb[3];
            pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), rgb);
            if (color == 2) {
                // A BMP stores blue first.
                row[3 * x] = rgb[2];
                row[3 * x + 1] = rgb[1];
                row[3 * x + 2] = rgb[0];
            } else if (color == 1) {
                row[x] = rgb[0];
            } else if (rgb[0] >= 128) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return page;
}

std::vector<std::uint8_t> MakePage(std::int32_t width, std::int32_t height, std::int32_t color,
                                   std::int32_t dpi) {
    return MakePageFrom(width, height, color, dpi,
                        [color](std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) {
                            ExpectedRgb(color, x, y, rgb);
                        });
}

// A failed parse is recorded as a test failure, but the test goes on with an empty image. The
// pixels of the result lie in `bytes`, so a temporary vector must not be passed if the image is
// kept.
BmpImage ParseOrDie(const std::vector<std::uint8_t>& bytes) {
    std::string error;
    auto image = ParseBmp(bytes.data(), bytes.size(), &error);
    EXPECT_TRUE(image.has_value()) << error;
    return image ? *image : BmpImage{};
}

JpegSink Into(std::string* jpeg) {
    // The sink keeps the pointer, so the string must live as long as the sink is used.
    return [jpeg](const char* data, std::size_t size) {
        jpeg->append(data, size);
        return true;
    };
}

void FillRows(std::vector<std::uint8_t>* page, std::int32_t first, std::int32_t end,
              std::uint8_t value) {
    const BmpImage image = ParseOrDie(*page);
    for (std::int32_t y = first; y < end && y < image.height; ++y) {
        // The cast is allowed because the row lies in the caller's own vector, which is not const.
        auto* row = const_cast<std::uint8_t*>(image.Row(y));
        // Padding stays as it was. On a one-bit page 1 / 8 is 0, so nothing would be filled.
        std::memset(row, value, static_cast<std::size_t>(image.width) * (image.bits_per_pixel / 8));
    }
}

int WriteSinglePdf(const BmpImage& page, const std::string& path) {
    return WriteNewFile(path, [&](std::FILE* file) { return SaveSinglePdf(page, file, path); });
}

std::vector<std::uint8_t> DrawnPage::Bitmap(std::int32_t color, std::int32_t dpi) const {
    return MakePageFrom(width, height, color, dpi,
                        [this](std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) {
                            rgb[0] = rgb[1] = rgb[2] =
                                grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)];
                        });
}

std::vector<std::string> LetterLines(int count) {
    std::vector<std::string> lines;
    for (int line = 0; line < count; ++line) {
        lines.push_back("Dear customer, your invoice number " + std::to_string(4711 + line) +
                        " was paid in full.");
    }
    return lines;
}

DrawnPage DrawTextPage(std::int32_t width, std::int32_t height, std::int32_t dpi,
                       const std::vector<std::string>& lines, std::int32_t degrees,
                       std::int32_t first_baseline, std::int32_t line_gap) {
    // The folder goes away with this object, so the picture is read into memory before returning.
    TempDir dir;
    const std::string pgm = dir / "page.pgm";
    std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                          " xc:white -font DejaVu-Sans -density " + std::to_string(dpi) +
                          " -pointsize 11 -fill black";
    // Each line stands in single quotes in the shell command and therefore must not contain one
    // itself. With the default values the baselines are 150, 220, 290 and so on.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        command += " -annotate +150+" +
                   std::to_string(first_baseline + line_gap * static_cast<std::int32_t>(i)) + " '" +
                   lines[i] + "'";
    }
    command += " -rotate " + std::to_string(degrees) + " -depth 8 '" + pgm + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    const std::string bytes = ReadFile(pgm);
    DrawnPage page;
    int max = 0;
    int consumed = 0;
    // %n is not counted by sscanf, so three values mean a full header. Width and height come from
    // the file because a quarter turn swaps them.
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &page.width, &page.height, &max, &consumed) !=
            3 ||
        max != 255) {
        return {};
    }
    // One whitespace character separates the header from the pixels. After a 12-character header
    // such as "P5 40 30 255" the pixels start at 13.
    page.grey.assign(bytes.begin() + consumed + 1, bytes.end());
    if (page.grey.size() !=
        static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height)) {
        return {};
    }
    return page;
}

}  // namespace brelvin::test
