// A view of a Windows bitmap file (BMP) held in memory: the page stream of a
// scanned page, or a BMP file read from disk. Nothing in the bytes is trusted
// until every size in the headers has been checked against the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brelvin {

struct BmpImage {
    std::int32_t width = 0;            // pixels
    std::int32_t height = 0;           // rows (positive)
    std::uint32_t bits_per_pixel = 0;  // 1, 8 or 24
    std::int32_t x_pixels_per_metre = 0;
    std::int32_t y_pixels_per_metre = 0;
    std::uint32_t row_bytes = 0;           // stride, a multiple of 4
    bool top_down = false;                 // the first stored row is the top of the picture
    std::vector<std::uint32_t> palette;    // 0x00RRGGBB per entry (1 and 8 bits)
    const std::uint8_t* pixels = nullptr;  // the first stored row

    // Row `y` counted from the top of the picture.
    const std::uint8_t* Row(std::int32_t y) const {
        const std::int32_t stored = top_down ? y : height - 1 - y;
        return pixels + static_cast<std::size_t>(stored) * row_bytes;
    }

    // True when every palette entry is a grey (red = green = blue).
    [[nodiscard]] bool HasGreyPalette() const;

    // Grey level, or red/green/blue, of palette entry `index`.
    std::uint8_t PaletteGrey(std::uint32_t index) const;
};

// Parses `size` bytes that should hold an uncompressed 1-, 8- or 24-bit BMP
// (with a 40-byte or larger info header). The image refers into `data`,
// which must outlive it. On failure returns nullopt and says why.
std::optional<BmpImage> ParseBmp(const std::uint8_t* data, std::size_t size, std::string* error);

// Pixels per metre as dots per inch, rounded to the nearest whole number
// (0 when unknown).
[[nodiscard]] std::int32_t DotsPerInch(std::int32_t pixels_per_metre);

}  // namespace brelvin
