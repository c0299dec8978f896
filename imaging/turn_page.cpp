#include "imaging/turn_page.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brelvin {
namespace {

// The row's pixels in the opposite order, into `out` (row_bytes long).
void ReverseRow(const std::uint8_t* row, std::int32_t width, std::uint32_t bits,
                std::uint8_t* out) {
    const auto w = static_cast<std::size_t>(width);
    switch (bits) {
        case 24:
            for (std::size_t x = 0; x < w; ++x) {
                std::memcpy(out + 3 * x, row + 3 * (w - 1 - x), 3);
            }
            break;
        case 8:
            std::reverse_copy(row, row + w, out);
            break;
        default:
            std::memset(out, 0, (w + 7) / 8);
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t from = w - 1 - x;
                if ((row[from / 8] >> (7 - from % 8)) & 1) {
                    out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
                }
            }
            break;
    }
}

}  // namespace

bool TurnPageRound(const BmpImage& page, std::uint8_t* pixels) {
    if (page.bits_per_pixel != 1 && page.bits_per_pixel != 8 && page.bits_per_pixel != 24) {
        return false;
    }
    // Stored rows: the first becomes the last, each read backwards; the
    // padding at each row's end stays where it is.
    const std::size_t stride = page.row_bytes;
    std::vector<std::uint8_t> top(stride);
    std::vector<std::uint8_t> bottom(stride);
    for (std::int32_t y = 0, z = page.height - 1; y <= z; ++y, --z) {
        std::uint8_t* upper = pixels + static_cast<std::size_t>(y) * stride;
        std::uint8_t* lower = pixels + static_cast<std::size_t>(z) * stride;
        ReverseRow(upper, page.width, page.bits_per_pixel, top.data());
        ReverseRow(lower, page.width, page.bits_per_pixel, bottom.data());
        const std::size_t used =
            page.bits_per_pixel == 1
                ? (static_cast<std::size_t>(page.width) + 7) / 8
                : static_cast<std::size_t>(page.width) * page.bits_per_pixel / 8;
        std::memcpy(upper, bottom.data(), used);
        std::memcpy(lower, top.data(), used);
    }
    return true;
}

}  // namespace brelvin
