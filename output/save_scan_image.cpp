#include "output/save_scan_image.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "config/product_config.h"
#include "imaging/bmp_image.h"
#include "imaging/jpeg_writer.h"
#include "output/file_naming.h"
#include "output/image_encoders.h"
#include "output/job_fields.h"
#include "output/metafile_writer.h"
#include "output/single_pdf_writer.h"
#include "output/tiff_writer.h"
#include "platform/debug_output.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/memory_file.h"
#include "platform/output_file.h"
#include "platform/temp_directory.h"
#include "scan/page_stream.h"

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
    EncoderId id{};
    const int encoder = GetEncoderClsid("image/bmp", &id);
    if (encoder < 0) {
        return {};
    }
    if (in_memory.Create("brelvin-page.bmp")) {
        std::FILE* stream = in_memory.OpenForWriting();
        if (stream == nullptr) {
            return {};
        }
        const bool written = EncodeImage(encoder, page, stream) == 0;
        return std::fclose(stream) == 0 && written ? in_memory.path() : std::string();
    }
    if (!platform::CreateNumberedTempFile(folder, stem, ".bmp", on_disk, nullptr)) {
        return {};
    }
    return EncodeImage(encoder, page, *on_disk) == 0 ? *on_disk : std::string();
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
    platform::MemoryFile bmp_in_memory;
    std::string bmp_on_disk;
    const std::string bmp = WriteLibraryBmp(page, bmp_in_memory, folder, stem, &bmp_on_disk);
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

namespace {

std::int32_t WritePage(const PageStream* stream, std::FILE* file, const std::string& name,
                       std::int32_t type_to_write, std::int32_t color, std::int32_t job_file_type,
                       ImageEncodeLibrary* library) {
    if (type_to_write == kSavePdf) {
        platform::DebugOutput("save PDF!!!!!!!!!!!!!!!!!!!!1");
    }
    if (type_to_write == kSaveDoc || type_to_write == kSaveTxt || type_to_write == kSaveOfd) {
        return -1;
    }
    std::string error;
    const auto page = ParseBmp(stream->data(), stream->size(), &error);
    if (!page) {
        platform::DebugOutput("page stream refused: " + error);
        return (type_to_write == kSaveWmf || type_to_write == kSaveEmf) ? -41 : -1;
    }
    switch (type_to_write) {
        case kSaveWmf: {
            std::string folder;
            if (!platform::PrivateTempDirectory(&folder)) {
                return -1;
            }
            return SaveWmfFile(*page, file, folder);
        }
        case kSaveEmf:
            return SaveEmfFile(*page, file);
        case kSavePdf:
            return SaveSinglePdf(*page, file, name);
        case kSaveTif:
            return SaveTiffPage(*page, file);
        default:
            break;
    }
    if (job_file_type == kSaveJpg && (color == 0 || color == 1)) {
        if (library != nullptr) {
            return SaveThroughImageEncodeLibrary(*page, file, *library);
        }
        ImageEncodeLibrary for_this_page;
        return SaveThroughImageEncodeLibrary(*page, file, for_this_page);
    }
    EncoderId id{};
    const int encoder = type_to_write <= kSavePng ? GetEncoderClsidForType(type_to_write, &id) : -1;
    if (encoder < 0) {
        return -1;
    }
    return EncodeImage(encoder, *page, file);
}

// Writers fill an unnamed file in the target's folder, which takes its name
// only once it is complete and on disk.
std::int32_t ThroughOutputFile(PageTarget& target,
                               const std::function<std::int32_t(std::FILE*)>& write) {
    platform::OutputFile output(target.path);
    if (!output.is_open()) {
        target.error = output.error();
        return -1;
    }
    const std::int32_t result = write(output.stream());
    if (result != 0) {
        target.error = std::ferror(output.stream()) != 0 && errno != 0 ? errno : 0;
        return result;
    }
    if (!output.Commit(target.publication)) {
        target.error = output.error();
        return -1;
    }
    target.path = output.path();
    return 0;
}

}  // namespace

std::int32_t SaveScanImage(const PageStream* stream, PageTarget& target, std::int32_t type_to_write,
                           std::int32_t color, std::int32_t job_file_type,
                           ImageEncodeLibrary* library) {
    if (stream == nullptr) {
        return -1;
    }
    return ThroughOutputFile(target, [&](std::FILE* file) {
        return WritePage(stream, file, target.path, type_to_write, color, job_file_type, library);
    });
}

std::int32_t SaveScanImage(const PageStream* stream, const std::string& path,
                           std::int32_t type_to_write, std::int32_t color,
                           std::int32_t job_file_type, ImageEncodeLibrary* library) {
    PageTarget target{path, {}, 0};
    return SaveScanImage(stream, target, type_to_write, color, job_file_type, library);
}

FollowedJpegPage FollowJpegPage(const PageStream& stream, JpegCanvas canvas) {
    // The rows are not there yet: the header and the reserved room are.
    std::string error;
    const auto page = ParseBmp(stream.data(), stream.capacity(), &error);
    if (!page || page->row_bytes == 0) {
        return {};
    }
    auto source = MakeJpegStripSource(*page, kDefaultJpegQuality, JpegComponents::kThree, canvas);
    if (!source) {
        return {};
    }
    FollowedJpegPage followed{std::make_unique<JpegRowFollower>(std::move(*source), page->height),
                              page->row_bytes};
    // Without a thread of its own it still finishes the page, at its end.
    static_cast<void>(followed.encoder->Start());
    return followed;
}

namespace {

std::int32_t FinishInto(JpegRowFollower& rows_encoded, std::FILE* file) {
    return platform::WriteToStream(
               file,
               [&](std::FILE* out) {
                   return rows_encoded.Finish([out](const char* data, std::size_t size) {
                       return std::fwrite(data, 1, size, out) == size;
                   });
               })
               ? 0
               : -1;
}

}  // namespace

std::int32_t SaveFollowedJpegPage(PageTarget& target, JpegRowFollower& rows_encoded) {
    return ThroughOutputFile(target,
                             [&](std::FILE* file) { return FinishInto(rows_encoded, file); });
}

std::int32_t SaveDocumentPage(const PageStream* stream, const std::string& path, std::int32_t width,
                              std::int32_t height, JpegRowFollower* rows_encoded) {
    if (stream == nullptr) {
        return -1;
    }
    std::string error;
    const auto page = ParseBmp(stream->data(), stream->size(), &error);
    if (!page) {
        platform::DebugOutput("page stream refused: " + error);
        return -1;
    }
    // The path is the empty file that reserved the name: it is replaced.
    // Only this job reads the page again (or a later one, after a kill,
    // which leaves it whole): no flush until it is the user's.
    PageTarget target{path, {.next_name = {}, .replace = true, .flush = false}, 0};
    return ThroughOutputFile(target, [&](std::FILE* file) {
        return rows_encoded == nullptr ? WriteDefaultJpeg(*page, file, JpegCanvas{width, height})
                                       : FinishInto(*rows_encoded, file);
    });
}

}  // namespace brelvin
