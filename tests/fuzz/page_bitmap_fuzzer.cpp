// The page-stream bitmap as the page writers read it: every header field
// and size is untrusted. A bitmap the reader accepts goes through every
// page writer into a private folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_folder.h"
#include "imaging/bmp_image.h"
#include "imaging/jpeg_writer.h"
#include "output/image_encoders.h"
#include "output/tiff_writer.h"
#include "platform/file_system.h"

namespace {

// Pages larger than this are valid but only make the run slow.
constexpr std::int64_t kMaxPixels = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brelvin;
    std::string error;
    const auto image = ParseBmp(data, size, &error);
    if (!image) {
        return 0;
    }
    if (std::llabs(static_cast<std::int64_t>(image->width) * image->height) > kMaxPixels) {
        return 0;
    }
    std::string jpeg;
    (void)EncodeJpeg(*image, kDefaultJpegQuality, JpegComponents::kThree, &jpeg);
    // A document's page size, a little larger or smaller than the page.
    const JpegCanvas canvas{image->width + data[size - 1] % 33 - 16,
                            image->height + data[size - 2] % 33 - 16};
    (void)EncodeJpeg(*image, kDefaultJpegQuality, JpegComponents::kAsPage, &jpeg, canvas);
    const std::string path = brelvin::fuzz::PrivateFolder() + "/page";
    (void)SaveTiffPage(*image, path);
    platform::RemoveFile(path);
    for (std::int32_t file_type = 0; file_type <= 6; ++file_type) {
        EncoderId id{};
        const int encoder = GetEncoderClsidForType(file_type, &id);
        if (encoder >= 0) {
            (void)EncodeImage(encoder, *image, path);
            platform::RemoveFile(path);
        }
    }
    return 0;
}
