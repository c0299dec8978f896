#include "ocr/page_codes.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <vector>

#include "imaging/grey_rows.h"
#include "ocr/page_pictures.h"

namespace brelvin {
namespace {

// A separator sheet's code is printed large: at 150 dpi a QR code's module
// of a millimetre is still six pixels, and the search reads a quarter of a
// 300 dpi page's pixels.
constexpr std::int32_t kCodeSearchDpi = 150;

}  // namespace

std::optional<std::string> FindCode(const BmpImage& page, std::int32_t dpi) {
    if (page.width <= 0 || page.height <= 0) {
        return std::nullopt;
    }
    const std::int32_t factor = ReductionFor(page, dpi, kCodeSearchDpi);
    const std::vector<std::uint8_t> grey = GreyRows(page).Reduced(factor);
    const ZXing::ImageView view(grey.data(), page.width / factor, page.height / factor,
                                ZXing::ImageFormat::Lum);
    const ZXing::Result found = ZXing::ReadBarcode(view, ZXing::DecodeHints().setTryRotate(true));
    if (!found.isValid()) {
        return std::nullopt;
    }
    return found.text();
}

}  // namespace brelvin
