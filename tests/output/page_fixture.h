// Small test pages as the scan engine hands them over: top-down BMP files
// with the engine's header and palette, filled with a pattern that is easy
// to check after a round trip.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/bmp_image.h"
#include "imaging/jpeg_strips.h"

namespace brelvin::test {

// A page of `width` x `height` pixels at `dpi` with colour mode 0, 1 or 2.
// Pixel (x, y) is: colour (x * 3 mod 256, y * 5 mod 256, (x + y) mod 256);
// grey (x + 2y) mod 256; black-and-white black where (x / 4 + y / 4) is even.
std::vector<std::uint8_t> MakePage(std::int32_t width, std::int32_t height, std::int32_t color,
                                   std::int32_t dpi = 300);

// A page whose pixel (x, y) has the red, green, blue that `pixel` gives
// (grey pages take the red; black-and-white ones are white from 128 up).
std::vector<std::uint8_t> MakePageFrom(
    std::int32_t width, std::int32_t height, std::int32_t color, std::int32_t dpi,
    const std::function<void(std::int32_t x, std::int32_t y, std::uint8_t rgb[3])>& pixel);

// A page of printed lines, drawn by ImageMagick in DejaVu Sans 11 pt at
// `dpi` (each line's baseline at `first_baseline` plus `line_gap` a line,
// from x 150), then turned by `degrees`; grey pixels, top row first. Empty
// when ImageMagick cannot draw it.
struct DrawnPage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> grey;

    // As a page stream's bitmap of colour mode `color`.
    std::vector<std::uint8_t> Bitmap(std::int32_t color, std::int32_t dpi) const;
};
// `count` lines of a short letter, enough text for the orientation detection.
std::vector<std::string> LetterLines(int count);
DrawnPage DrawTextPage(std::int32_t width, std::int32_t height, std::int32_t dpi,
                       const std::vector<std::string>& lines, std::int32_t degrees = 0,
                       std::int32_t first_baseline = 150, std::int32_t line_gap = 70);

// The expected red, green, blue of pixel (x, y) for a colour mode.
void ExpectedRgb(std::int32_t color, std::int32_t x, std::int32_t y, std::uint8_t rgb[3]);

BmpImage ParseOrDie(const std::vector<std::uint8_t>& bytes);

// `page` as the one-page PDF of a PDF job at a new file `path`: 0 or -1.
int WriteSinglePdf(const BmpImage& page, const std::string& path);

// Fills pixel rows [first, end) of a colour or grey page with one value.
void FillRows(std::vector<std::uint8_t>* page, std::int32_t first, std::int32_t end,
              std::uint8_t value);

// A sink that collects a joined JPEG stream in `jpeg`.
JpegSink Into(std::string* jpeg);

}  // namespace brelvin::test
