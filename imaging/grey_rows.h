// A page's pixels as grey levels (0 black .. 255 white), whatever its depth:
// what looking for ink and recognising text read.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/bmp_image.h"

namespace brelvin {

class GreyRows {
  public:
    // `page` must outlive this; 1-, 8- or 24-bit.
    explicit GreyRows(const BmpImage& page);

    // Grey levels of row `y` (0 = top) from pixel `first` to before `end`
    // into `out`: luminance of blue, green, red, or the palette's grey.
    void Row(std::int32_t y, std::int32_t first, std::int32_t end, std::uint8_t* out) const;

    // The whole page, top row first, `width` bytes a row.
    [[nodiscard]] std::vector<std::uint8_t> Page() const;

    // The page in blocks of `factor` x `factor` pixels averaged, top row
    // first, page.width / factor bytes a row (what is left over at the right
    // and the bottom is left out). Read a block of rows at a time, so the
    // page is never copied whole.
    [[nodiscard]] std::vector<std::uint8_t> Reduced(std::int32_t factor) const;

  private:
    const BmpImage& page_;
    std::array<std::uint8_t, 256> palette_grey_{};
};

}  // namespace brelvin
