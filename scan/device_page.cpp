/*
 * Checks a JPEG file against the page's geometry and keeps it in the stream only when both agree;
 * the stream's earlier device JPEG is dropped first, so a refusal leaves none behind.
 */
#include "scan/device_page.h"

#include <string>

#include "imaging/jpeg_file.h"
#include "platform/debug_output.h"
#include "scan/page_stream.h"

namespace brelvin {

bool TakeDeviceJpeg(std::span<const std::uint8_t> file, const PageGeometry& geometry,
                    std::int32_t x_dpi, std::int32_t y_dpi, PageStream* stream) {
    stream->ForgetDeviceJpeg();
    std::string error;
    const auto shape = InspectJpegFile(file, &error);
    if (!shape) {
        platform::DebugOutput("device page not kept: " + error);
        return false;
    }
    // Colour at 24 bits needs 3 components and grey at 8 bits needs 1. A 1-bit page gives 0, which
    // no grey or colour JPEG matches, so its rows are used.
    const std::int32_t components =
        geometry.bits_per_pixel == 24 ? 3 : (geometry.bits_per_pixel == 8 ? 1 : 0);
    if (shape->components != components ||
        static_cast<std::uint32_t>(shape->width) != geometry.pixels_per_line ||
        static_cast<std::uint32_t>(shape->height) != geometry.total_lines) {
        platform::DebugOutput("device page not kept: " + std::to_string(shape->width) + " x " +
                              std::to_string(shape->height) + " pixels of " +
                              std::to_string(shape->components) + " components, not the page's");
        return false;
    }
    KeepJpegFile(file, *shape, x_dpi, y_dpi, &stream->DeviceJpegRoom());
    stream->SetDeviceJpegShape({shape->width, shape->height, components});
    return true;
}

}  // namespace brelvin
