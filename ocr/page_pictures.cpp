#include "ocr/page_pictures.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <vector>

#include "imaging/grey_rows.h"

namespace brelvin {

std::int32_t ReductionFor(const BmpImage& page, std::int32_t dpi, std::int32_t wanted_dpi) {
    const std::int32_t factor = std::max(1, (dpi > 0 ? dpi : 300) / wanted_dpi);
    return page.width / factor == 0 || page.height / factor == 0 ? 1 : factor;
}

Pix* ReducedGreyPicture(const BmpImage& page, std::int32_t factor, std::int32_t dpi) {
    const std::int32_t width = page.width / factor;
    const std::int32_t height = page.height / factor;
    const std::vector<std::uint8_t> grey = GreyRows(page).Reduced(factor);
    Pix* picture = pixCreate(width, height, 8);
    if (picture == nullptr) {
        return nullptr;
    }
    pixSetResolution(picture, dpi / factor, dpi / factor);
    l_uint32* const data = pixGetData(picture);
    const l_int32 words_per_line = pixGetWpl(picture);
    for (std::int32_t y = 0; y < height; ++y) {
        l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * words_per_line;
        const std::uint8_t* row =
            grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            SET_DATA_BYTE(line, x, row[x]);
        }
    }
    return picture;
}

}  // namespace brelvin
