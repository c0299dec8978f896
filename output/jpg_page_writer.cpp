#include "output/jpg_page_writer.h"

#include <cstdio>
#include <string>
#include <vector>

#include "config/product_config.h"
#include "output/bmp_writer.h"
#include "output/job_fields.h"
#include "output/time_digits.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/memory_file.h"
#include "platform/output_file.h"
#include "platform/temp_directory.h"

namespace brelvin {

namespace {

constexpr std::int32_t kPellidQuality = 90;
constexpr std::size_t kMaxAnsiPath = 259;

// Copies a whole file into `out`; false when reading or writing failed.
bool CopyInto(const std::string& path, std::FILE* out) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (std::size_t n; ok && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
        ok = std::fwrite(buffer.data(), 1, n, out) == n;
    }
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    return ok && std::fflush(out) == 0;
}

// The page as the BMP file the image encoding library reads, in memory
// when the system allows (the library maps it through /proc/self/fd),
// else in the private temporary folder. The path, or empty on failure.
std::string WriteLibraryBmp(const BmpImage& page, platform::MemoryFile& in_memory,
                            const std::string& folder, const std::string& stem,
                            std::string* on_disk) {
    if (in_memory.is_open() || in_memory.Create("brelvin-page.bmp")) {
        std::FILE* stream = in_memory.OpenForWriting();
        if (stream == nullptr) {
            return {};
        }
        const bool written = WriteBmpFile(page, stream) == 0;
        const long size = written ? std::ftell(stream) : -1;
        return std::fclose(stream) == 0 && written && in_memory.Truncate(size) ? in_memory.path()
                                                                               : std::string();
    }
    if (!platform::CreateNumberedTempFile(folder, stem, ".bmp", on_disk, nullptr)) {
        return {};
    }
    const bool written = platform::WriteNewFile(
        *on_disk, [&](std::FILE* file) { return WriteBmpFile(page, file) == 0; });
    return written ? *on_disk : std::string();
}

// Grey and black-and-white JPG pages: the package's image encoding library
// converts a BMP of the page into a temporary JPEG in the private temporary
// folder, under a name of this job's own (the library opens files by name,
// and only there is a name safe); the JPEG's bytes then go to the page's
// file. The BMP is a file in memory (a page is tens of megabytes, written
// and removed again at once), or where the system has none, a temporary
// file beside the JPEG. Both are removed afterwards.
std::int32_t SaveThroughImageEncodeLibrary(const BmpImage& page, std::FILE* out,
                                           ImageEncodeLibrary& library) {
    std::string folder;
    if (!platform::PrivateTempDirectory(&folder)) {
        return -1;
    }
    const std::string stem = TimeDigits(platform::CurrentLocalTime(), 1000);
    std::string bmp_on_disk;
    const std::string bmp = WriteLibraryBmp(page, library.page_bmp(), folder, stem, &bmp_on_disk);
    std::int32_t result = -1;
    std::string jpg;
    if (!bmp.empty() && platform::CreateNumberedTempFile(folder, stem, ".jpg", &jpg, nullptr)) {
        if (library.Load() != 0 && bmp.size() <= kMaxAnsiPath && jpg.size() <= kMaxAnsiPath &&
            library.BmpToJpg(bmp, kPellidQuality, jpg)) {
            result = CopyInto(jpg, out) ? 0 : -1;
        }
        platform::RemoveFile(jpg);
    }
    if (!bmp_on_disk.empty()) {
        platform::RemoveFile(bmp_on_disk);
    }
    return result;
}

}  // namespace

int ImageEncodeLibrary::Load() {
    if (pellid_.IsLoaded() && bmp_to_jpg_ != nullptr) {
        return 1;
    }
    const std::string path = GetPackageFilePath("Pellid.so");
    platform::DebugOutput(path);
    if (!pellid_.Load(path)) {
        platform::DebugOutput("g_hPellid == NULL");
        return 0;
    }
    bmp_to_jpg_ = pellid_.Function<BmpToJpgFunction>("BmpToJpg");
    return bmp_to_jpg_ != nullptr ? 1 : 0;
}

bool ImageEncodeLibrary::BmpToJpg(const std::string& bmp, std::int32_t quality,
                                  const std::string& jpg) const {
    return bmp_to_jpg_ != nullptr && bmp_to_jpg_(bmp.c_str(), quality, jpg.c_str()) != 0;
}

int WriteDefaultJpeg(const BmpImage& image, std::FILE* file, JpegCanvas canvas) {
    return WriteJpegFile(image, file, kDefaultJpegQuality, JpegComponents::kThree, canvas);
}

std::int32_t WriteJpgPage(const PageToWrite& page, std::FILE* file) {
    if (page.job_file_type == kSaveJpg && (page.color == 0 || page.color == 1)) {
        if (page.library != nullptr) {
            return SaveThroughImageEncodeLibrary(page.page, file, *page.library);
        }
        ImageEncodeLibrary for_this_page;
        return SaveThroughImageEncodeLibrary(page.page, file, for_this_page);
    }
    return WriteDefaultJpeg(page.page, file);
}

}  // namespace brelvin
