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
#include "output/page_formats.h"
#include "platform/file_system.h"
#include "platform/output_file.h"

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
    // Every page writer the page formats name, with the job's colour.
    const std::string path = brelvin::fuzz::PrivateFolder() + "/page";
    for (std::int32_t file_type = 0; file_type <= kSaveOfd; ++file_type) {
        const PageFormat* format = FindPageFormat(file_type);
        if (format == nullptr || format->write == nullptr || file_type == kSaveJpg) {
            continue;  // JPG pages are the default JPEG above
        }
        (void)platform::WriteNewFile(path, [&](std::FILE* file) {
            return format->write(PageToWrite{*image, path, 2, file_type}, file) == 0;
        });
        platform::RemoveFile(path);
    }
    return 0;
}
