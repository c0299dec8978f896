#include "imaging/grey_rows.h"

#include "pixels/grey_level.h"
#include "pixels/one_bit_rows.h"

namespace brelvin {

GreyRows::GreyRows(const BmpImage& page) : page_(page) {
    for (std::uint32_t i = 0; i < palette_grey_.size(); ++i) {
        // A page without a palette reads as its index: 0 black.
        palette_grey_[i] =
            page.palette.empty() ? static_cast<std::uint8_t>(i) : page.PaletteGrey(i);
    }
}

void GreyRows::Row(std::int32_t y, std::int32_t first, std::int32_t end, std::uint8_t* out) const {
    const std::uint8_t* row = page_.Row(y);
    for (std::int32_t x = first; x < end; ++x) {
        std::uint8_t grey = 0;
        switch (page_.bits_per_pixel) {
            case 24: {
                const std::uint8_t* bgr = row + 3 * static_cast<std::size_t>(x);
                grey = pixels::GreyLevel(bgr[2], bgr[1], bgr[0]);
                break;
            }
            case 8:
                grey = palette_grey_[row[x]];
                break;
            default: {
                grey = palette_grey_[pixels::BitAt(row, static_cast<std::size_t>(x)) ? 1 : 0];
                break;
            }
        }
        out[x - first] = grey;
    }
}

std::vector<std::uint8_t> GreyRows::Page() const {
    const auto width = static_cast<std::size_t>(page_.width);
    std::vector<std::uint8_t> pixels(width * static_cast<std::size_t>(page_.height));
    for (std::int32_t y = 0; y < page_.height; ++y) {
        Row(y, 0, page_.width, pixels.data() + static_cast<std::size_t>(y) * width);
    }
    return pixels;
}

std::vector<std::uint8_t> GreyRows::Reduced(std::int32_t factor) const {
    if (factor < 1) {
        return {};
    }
    const auto f = static_cast<std::size_t>(factor);
    const auto width = static_cast<std::size_t>(page_.width / factor);
    const std::int32_t height = page_.height / factor;
    const auto source_width = static_cast<std::size_t>(page_.width);
    std::vector<std::uint8_t> reduced(width * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> rows(f * source_width);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::size_t dy = 0; dy < f; ++dy) {
            Row(y * factor + static_cast<std::int32_t>(dy), 0, page_.width,
                rows.data() + dy * source_width);
        }
        std::uint8_t* line = reduced.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint32_t sum = 0;
            for (std::size_t dy = 0; dy < f; ++dy) {
                const std::uint8_t* block = rows.data() + dy * source_width + x * f;
                for (std::size_t dx = 0; dx < f; ++dx) {
                    sum += block[dx];
                }
            }
            line[x] = static_cast<std::uint8_t>(sum / (f * f));
        }
    }
    return reduced;
}

}  // namespace brelvin
