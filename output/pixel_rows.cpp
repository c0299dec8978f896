/*
 * Converts rows of 1-, 8- and 24-bit images into grey or RGB samples. LayoutOf chooses the layout
 * from depth and palette, and ConvertRow fills one row in it, into a buffer of width bytes for
 * grey or three times that for RGB. RowsAreGreySamples tells when 8-bit rows already are their
 * grey values.
 */
#include "output/pixel_rows.h"

#include <array>
#include <cstring>

namespace brelvin {

bool RowsAreGreySamples(const BmpImage& image) {
    if (image.bits_per_pixel != 8 || image.palette.size() != 256) {
        return false;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        // The top byte of a palette entry is ignored; level 0x80 must read 0x808080.
        if ((image.palette[i] & 0xFFFFFFu) != i * 0x010101u) {
            return false;
        }
    }
    return true;
}

SampleLayout LayoutOf(const BmpImage& image) {
    return image.bits_per_pixel <= 8 && image.HasGreyPalette() ? SampleLayout::kGrey
                                                               : SampleLayout::kRgb;
}

void ConvertRow(const BmpImage& image, std::int32_t y, SampleLayout layout, std::uint8_t* out) {
    const std::uint8_t* row = image.Row(y);
    const std::int32_t w = image.width;
    if (image.bits_per_pixel == 24) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* p = row + 3 * x;
            if (layout == SampleLayout::kRgb) {
                out[3 * x] = p[2];
                out[3 * x + 1] = p[1];
                out[3 * x + 2] = p[0];
            } else {
                // The weights add up to 256, so white stays 255 after the shift.
                out[x] = static_cast<std::uint8_t>((p[2] * 77 + p[1] * 150 + p[0] * 29) >> 8);
            }
        }
        return;
    }
    if (image.bits_per_pixel == 8 && layout == SampleLayout::kGrey) {
        // One palette look-up per level rather than per pixel.
        std::array<std::uint8_t, 256> grey{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            grey[i] = image.PaletteGrey(i);
        }
        for (std::int32_t x = 0; x < w; ++x) {
            out[x] = grey[row[x]];
        }
        return;
    }
    for (std::int32_t x = 0; x < w; ++x) {
        const std::uint32_t index =
            image.bits_per_pixel == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1u;
        if (layout == SampleLayout::kGrey) {
            out[x] = image.PaletteGrey(index);
        } else {
            // An index past a short palette gives black.
            const std::uint32_t entry = index < image.palette.size() ? image.palette[index] : 0;
            out[3 * x] = static_cast<std::uint8_t>(entry >> 16);
            out[3 * x + 1] = static_cast<std::uint8_t>(entry >> 8);
            out[3 * x + 2] = static_cast<std::uint8_t>(entry);
        }
    }
}

}  // namespace brelvin
