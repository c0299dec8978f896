#include "imaging/blank_page.h"

#include <algorithm>
#include <array>
#include <vector>

namespace brelvin {
namespace {

// Luminance of each pixel of row `y` from `first` to `end`: BMP rows hold
// blue, green, red; 1- and 8-bit rows index the palette.
void RowLuminance(const BmpImage& page, std::int32_t y, std::int32_t first, std::int32_t end,
                  const std::array<std::uint8_t, 256>& palette_grey, std::uint8_t* out) {
    const std::uint8_t* row = page.Row(y);
    for (std::int32_t x = first; x < end; ++x) {
        std::uint8_t grey = 0;
        switch (page.bits_per_pixel) {
            case 24: {
                const std::uint8_t* bgr = row + 3 * static_cast<std::size_t>(x);
                grey = static_cast<std::uint8_t>((bgr[2] * 77 + bgr[1] * 150 + bgr[0] * 29) >> 8);
                break;
            }
            case 8:
                grey = palette_grey[row[x]];
                break;
            default: {
                const auto bit = (row[x / 8] >> (7 - x % 8)) & 1;
                grey = palette_grey[static_cast<std::size_t>(bit)];
                break;
            }
        }
        out[x - first] = grey;
    }
}

}  // namespace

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
    std::array<std::uint8_t, 256> palette_grey{};
    for (std::uint32_t i = 0; i < palette_grey.size(); ++i) {
        // A page without a palette reads as its index: 0 black.
        palette_grey[i] = page.palette.empty() ? static_cast<std::uint8_t>(i) : page.PaletteGrey(i);
    }
    const auto width = static_cast<std::size_t>(right - left);
    std::vector<std::uint8_t> this_row(width);
    std::vector<std::uint8_t> next_row(width);
    RowLuminance(page, top, left, right, palette_grey, this_row.data());
    for (std::int32_t y = top; y < bottom; ++y) {
        const bool has_next = y + 1 < bottom;
        if (has_next) {
            RowLuminance(page, y + 1, left, right, palette_grey, next_row.data());
        }
        for (std::size_t x = 0; x < width; ++x) {
            if (this_row[x] >= kInkLevel) {
                continue;
            }
            const bool right_dark = x + 1 < width && this_row[x + 1] < kInkLevel;
            const bool below_dark = has_next && next_row[x] < kInkLevel;
            if (right_dark || below_dark) {
                ++coverage.ink_pixels;
            }
        }
        std::swap(this_row, next_row);
    }
    coverage.pixels_looked_at =
        static_cast<std::int64_t>(width) * static_cast<std::int64_t>(bottom - top);
    return coverage;
}

bool IsBlankPage(const BmpImage& page) {
    const InkCoverage coverage = MeasureInk(page);
    return coverage.pixels_looked_at > 0 && coverage.Fraction() < kBlankInkFraction;
}

}  // namespace brelvin
