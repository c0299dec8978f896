// Whether a scanned page is blank, as the empty back of a one-sided sheet in
// a two-sided job is: no ink beyond scanner noise once the sheet's edges are
// left aside.
//
// Ink is a pixel darker than kInkLevel that has a dark neighbour to its
// right or below: a lone dark pixel is noise. A margin of
// kBlankMarginFraction of the page's width and height on every side is not
// looked at, for the sheet's edges and the shadows the scanner sees along
// them. A page is blank when ink covers less than kBlankInkFraction of the
// rest. The bar is low on purpose: one pencilled word covers about 1/10,000
// of an A4 page, and a page kept by mistake costs less than a page lost.
// The level is light enough for pencil and dark enough that what shows
// through from a printed front (a light grey) is not ink.
#pragma once

#include <cstdint>

#include "imaging/bmp_image.h"

namespace brelvin {

inline constexpr int kInkLevel = 176;  // luminance, 0 black .. 255 white
inline constexpr double kBlankMarginFraction = 0.04;
inline constexpr double kBlankInkFraction = 0.00003;  // 3 in 100,000

struct InkCoverage {
    std::int64_t ink_pixels = 0;
    std::int64_t pixels_looked_at = 0;

    [[nodiscard]] double Fraction() const {
        return pixels_looked_at > 0
                   ? static_cast<double>(ink_pixels) / static_cast<double>(pixels_looked_at)
                   : 0.0;
    }
};

// The ink inside the margins of a 1-, 8- or 24-bit page.
[[nodiscard]] InkCoverage MeasureInk(const BmpImage& page);

[[nodiscard]] bool IsBlankPage(const BmpImage& page);

}  // namespace brelvin
