#include "ocr/page_skew.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "imaging/grey_rows.h"
#include "ocr/page_pictures.h"

namespace brelvin {
namespace {

// Leptonica's skew search is made for pages at about 300 dpi.
constexpr std::int32_t kSkewSearchDpi = 300;
// Leptonica's defaults (pixFindSkew) but for the range.
constexpr l_int32 kSweepReduction = 4;
constexpr l_int32 kSearchReduction = 2;
constexpr l_float32 kSweepRangeDegrees = 10.0F;
constexpr l_float32 kSweepStepDegrees = 1.0F;
constexpr l_float32 kSearchStopDegrees = 0.01F;

struct PixFree {
    void operator()(Pix* picture) const { pixDestroy(&picture); }
};
using Picture = std::unique_ptr<Pix, PixFree>;

std::uint8_t* StoredRow(const BmpImage& page, std::uint8_t* pixels, std::int32_t y) {
    const std::int32_t stored = page.top_down ? y : page.height - 1 - y;
    return pixels + static_cast<std::size_t>(stored) * page.row_bytes;
}

// An 8-bit page whose palette is the grey ramp can be turned by averaging
// its values; any other palette only by taking the nearest pixel.
bool IsGreyRamp(const BmpImage& page) {
    if (page.palette.size() != 256) {
        return false;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        if (page.palette[i] != ((i << 16) | (i << 8) | i)) {
            return false;
        }
    }
    return true;
}

// The page as a picture Leptonica turns: colour as 32 bits, 8 bits as
// they are, one bit as 8-bit black and white (so white comes in as white
// whatever the palette says).
Picture PictureOfPage(const BmpImage& page) {
    const l_int32 depth = page.bits_per_pixel == 24 ? 32 : 8;
    Picture picture(pixCreate(page.width, page.height, depth));
    if (!picture) {
        return nullptr;
    }
    l_uint32* const data = pixGetData(picture.get());
    const l_int32 words_per_line = pixGetWpl(picture.get());
    const GreyRows grey(page);
    std::vector<std::uint8_t> row_grey(static_cast<std::size_t>(page.width));
    for (std::int32_t y = 0; y < page.height; ++y) {
        l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * words_per_line;
        const std::uint8_t* row = page.Row(y);
        if (page.bits_per_pixel == 24) {
            for (std::int32_t x = 0; x < page.width; ++x) {
                const std::uint8_t* bgr = row + 3 * static_cast<std::size_t>(x);
                composeRGBPixel(bgr[2], bgr[1], bgr[0], line + x);
            }
        } else if (page.bits_per_pixel == 8) {
            for (std::int32_t x = 0; x < page.width; ++x) {
                SET_DATA_BYTE(line, x, row[x]);
            }
        } else {
            grey.Row(y, 0, page.width, row_grey.data());
            for (std::int32_t x = 0; x < page.width; ++x) {
                SET_DATA_BYTE(line, x, row_grey[static_cast<std::size_t>(x)] < 128 ? 0 : 255);
            }
        }
    }
    return picture;
}

// The palette entries of a one-bit page that are darkest and lightest.
std::pair<bool, bool> BlackAndWhiteBits(const BmpImage& page) {
    const bool zero_is_darker =
        page.palette.size() < 2 || page.PaletteGrey(0) <= page.PaletteGrey(1);
    return {!zero_is_darker, zero_is_darker};
}

void CopyBack(const BmpImage& page, std::uint8_t* pixels, Pix* turned) {
    const l_uint32* const data = pixGetData(turned);
    const l_int32 words_per_line = pixGetWpl(turned);
    const auto [black_bit, white_bit] = BlackAndWhiteBits(page);
    for (std::int32_t y = 0; y < page.height; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * words_per_line;
        std::uint8_t* row = StoredRow(page, pixels, y);
        if (page.bits_per_pixel == 24) {
            for (std::int32_t x = 0; x < page.width; ++x) {
                l_int32 r = 0;
                l_int32 g = 0;
                l_int32 b = 0;
                extractRGBValues(line[x], &r, &g, &b);
                std::uint8_t* bgr = row + 3 * static_cast<std::size_t>(x);
                bgr[0] = static_cast<std::uint8_t>(b);
                bgr[1] = static_cast<std::uint8_t>(g);
                bgr[2] = static_cast<std::uint8_t>(r);
            }
        } else if (page.bits_per_pixel == 8) {
            for (std::int32_t x = 0; x < page.width; ++x) {
                row[x] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
            }
        } else {
            for (std::int32_t x = 0; x < page.width; ++x) {
                const bool bit = GET_DATA_BYTE(line, x) < 128 ? black_bit : white_bit;
                const auto mask = static_cast<std::uint8_t>(0x80U >> (x % 8));
                std::uint8_t& byte = row[x / 8];
                byte = static_cast<std::uint8_t>(bit ? byte | mask : byte & ~mask);
            }
        }
    }
}

}  // namespace

std::optional<double> FindSkew(const BmpImage& page, std::int32_t dpi) {
    if (page.width <= 0 || page.height <= 0) {
        return std::nullopt;
    }
    const std::int32_t resolution = dpi > 0 ? dpi : kSkewSearchDpi;
    const std::int32_t factor = ReductionFor(page, resolution, kSkewSearchDpi);
    Picture grey(ReducedGreyPicture(page, factor, resolution));
    if (!grey) {
        return std::nullopt;
    }
    Picture ink(pixThresholdToBinary(grey.get(), 128));
    grey.reset();
    l_float32 angle = 0;
    l_float32 confidence = 0;
    // Leptonica's own search, over ten degrees either way instead of seven.
    if (!ink ||
        pixFindSkewSweepAndSearch(ink.get(), &angle, &confidence, kSweepReduction, kSearchReduction,
                                  kSweepRangeDegrees, kSweepStepDegrees, kSearchStopDegrees) != 0 ||
        confidence < kSkewConfidence || std::fabs(angle) < kLeastSkewDegrees) {
        return std::nullopt;
    }
    return static_cast<double>(angle);
}

bool TurnPageBy(const BmpImage& page, std::uint8_t* pixels, double degrees) {
    if (page.bits_per_pixel != 1 && page.bits_per_pixel != 8 && page.bits_per_pixel != 24) {
        return false;
    }
    Picture picture = PictureOfPage(page);
    if (!picture) {
        return false;
    }
    // Averaging keeps colour and grey edges smooth; black and white and a
    // palette's indexes take the nearest pixel, so they stay what they were.
    const bool averaged =
        page.bits_per_pixel == 24 || (page.bits_per_pixel == 8 && IsGreyRamp(page));
    const Picture turned(
        pixRotate(picture.get(), static_cast<l_float32>(degrees * std::numbers::pi / 180.0),
                  averaged ? L_ROTATE_AREA_MAP : L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
    picture.reset();
    if (!turned || pixGetWidth(turned.get()) != page.width ||
        pixGetHeight(turned.get()) != page.height) {
        return false;
    }
    CopyBack(page, pixels, turned.get());
    return true;
}

}  // namespace brelvin
