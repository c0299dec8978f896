// A page as the scan engine hands it over, for the benchmarks: a top-down
// bitmap file of 8-bit grey (with its grey palette) or 24-bit colour at
// 300 dpi, its pixels zero for the caller to fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brelvin::bench {

struct BenchBitmap {
    std::vector<std::uint8_t> bytes;
    std::size_t pixels_at = 0;  // where the first (top) row begins
    std::size_t stride = 0;     // bytes a row
};

inline BenchBitmap TopDownBitmap(std::int32_t width, std::int32_t height, std::uint32_t bits) {
    const std::uint32_t palette = bits == 8 ? 1024 : 0;
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * bits / 8 + 3) / 4 * 4;
    const std::uint32_t headers = 54 + palette;
    BenchBitmap bitmap{
        std::vector<std::uint8_t>(headers + stride * static_cast<std::uint32_t>(height), 0),
        headers, stride};
    std::vector<std::uint8_t>& bmp = bitmap.bytes;
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()));
    put(10, headers);
    put(14, 40);
    put(18, static_cast<std::uint32_t>(width));
    put(22, static_cast<std::uint32_t>(-height));
    bmp[26] = 1;
    bmp[28] = static_cast<std::uint8_t>(bits);
    put(38, 11811);  // 300 dpi
    put(42, 11811);
    put(46, palette / 4);
    for (std::uint32_t i = 0; i < palette / 4; ++i) {
        put(54 + 4 * i, i * 0x010101u);
    }
    return bitmap;
}

}  // namespace brelvin::bench
