/*
 * Decides whether a page is blank by the share of its inner area that holds ink. MeasureInk leaves
 * out a margin on every side, walks the grey rows with one row of lookahead and counts dark pixels
 * that have a dark neighbour; IsBlankPage compares the share with a threshold.
 */
#include "imaging/blank_page.h"

#include <algorithm>
#include <vector>

#include "imaging/grey_rows.h"

namespace brelvin {

InkCoverage MeasureInk(const BmpImage& page) {
    InkCoverage coverage;
    if (page.width <= 0 || page.height <= 0 ||
        (page.bits_per_pixel != 1 && page.bits_per_pixel != 8 && page.bits_per_pixel != 24)) {
        return coverage;
    }
    const auto margin = [](std::int32_t size) {
        return static_cast<std::int32_t>(size * kBlankMarginFraction);
    };
    const std::int32_t left = margin(page.width);
    const std::int32_t right = page.width - left;
    const std::int32_t top = margin(page.height);
    const std::int32_t bottom = page.height - top;
    if (right <= left || bottom <= top) {
        return coverage;
    }
    const GreyRows grey(page);
    const auto width = static_cast<std::size_t>(right - left);
    std::vector<std::uint8_t> this_row(width);
    std::vector<std::uint8_t> next_row(width);
    grey.Row(top, left, right, this_row.data());
    for (std::int32_t y = top; y < bottom; ++y) {
        const bool has_next = y + 1 < bottom;
        if (has_next) {
            grey.Row(y + 1, left, right, next_row.data());
        }
        for (std::size_t x = 0; x < width; ++x) {
            if (this_row[x] >= kInkLevel) {
                continue;
            }
            // A dark pixel counts only with another to its right or below, so a lone speck adds
            // nothing. A 2 x 2 block counts 3, as its lower right pixel has neither.
            const bool right_dark = x + 1 < width && this_row[x + 1] < kInkLevel;
            const bool below_dark = has_next && next_row[x] < kInkLevel;
            if (right_dark || below_dark) {
                ++coverage.ink_pixels;
            }
        }
        // The row read ahead becomes the current one, so each row is converted once.
        std::swap(this_row, next_row);
    }
    coverage.pixels_looked_at =
        static_cast<std::int64_t>(width) * static_cast<std::int64_t>(bottom - top);
    return coverage;
}

bool IsBlankPage(const BmpImage& page) {
    const InkCoverage coverage = MeasureInk(page);
    // The first test keeps a page with nothing measured from passing as blank.
    return coverage.pixels_looked_at > 0 && coverage.Fraction() < kBlankInkFraction;
}

}  // namespace brelvin
