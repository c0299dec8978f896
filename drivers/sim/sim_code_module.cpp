// The simulated device's "-code" module: ZXing-cpp's QR code writer behind
// one C entry point (sim_code.h). No exception leaves it.
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <type_traits>

#include "sim_code.h"

extern "C" __attribute__((visibility("default"))) std::int32_t BrelvinSimQrCode(
    const char* text, std::uint8_t* modules, std::int32_t capacity) {
    static_assert(std::is_same_v<decltype(&BrelvinSimQrCode), brelvin::sim::QrCodeEntry>);
    try {
        // With no margin and a requested size of 0 x 0 the matrix has one cell a module, so its
        // width is the code's size.
        const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                            .setMargin(0)
                                            .encode(std::string(text), 0, 0);
        const std::int32_t size = matrix.width();
        // Must come before the first write, as the loops below do not check `capacity`.
        if (size <= 0 || matrix.height() != size || size * size > capacity) {
            return 0;
        }
        for (std::int32_t y = 0; y < size; ++y) {
            for (std::int32_t x = 0; x < size; ++x) {
                // Rows are packed by the code's own size: with 21 modules a side, the second row
                // starts at index 21.
                modules[y * size + x] = matrix.get(x, y) ? 1 : 0;
            }
        }
        return size;
    } catch (...) {
        return 0;
    }
}
