#include "output/save_scan_image.h"

#include <cstdio>
#include <functional>
#include <string>

#include "app/job_fields.h"
#include "app/product_config.h"
#include "output/bmp_image.h"
#include "output/image_encoders.h"
#include "output/jpeg_writer.h"
#include "output/metafile_writer.h"
#include "output/single_pdf_writer.h"
#include "output/tiff_writer.h"
#include "platform/debug_output.h"
#include "platform/dynamic_library.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/output_file.h"
#include "platform/temp_directory.h"
#include "scan/page_stream.h"

namespace brelvin {

// The image encoding library and its entry, loaded once and kept.
platform::DynamicLibrary g_hPellid;

namespace {

using BmpToJpgFn = std::int32_t (*)(const char* bmp_path, std::int32_t quality,
                                    const char* jpg_path);
BmpToJpgFn g_pBmpToJpg = nullptr;

constexpr std::int32_t kPellidQuality = 90;
constexpr std::size_t kMaxAnsiPath = 259;

std::string TempBmpPath(const std::string& folder, const platform::LocalTime& t) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d%02d.bmp", t.year % 1000, t.month, t.day,
                  t.hour, t.minute, t.second);
    return folder + name;
}

// Grey and black-and-white JPG pages: a temporary BMP converted by the
// package's image encoding library. The BMP is removed afterwards.
std::int32_t SaveThroughImageEncodeLibrary(const BmpImage& page, const std::string& path) {
    std::string folder;
    if (!platform::PrivateTempDirectory(&folder)) {
        return -1;
    }
    const std::string bmp = TempBmpPath(folder, platform::CurrentLocalTime());
    EncoderId id{};
    const int encoder = GetEncoderClsid("image/bmp", &id);
    if (encoder < 0 || EncodeImage(encoder, page, bmp) != 0) {
        return -1;
    }
    std::int32_t result = -1;
    if (LoadImageEncodeLibrary() != 0 && bmp.size() <= kMaxAnsiPath && path.size() <= kMaxAnsiPath) {
        result = g_pBmpToJpg(bmp.c_str(), kPellidQuality, path.c_str()) != 0 ? 0 : -1;
    }
    platform::RemoveFile(bmp);
    return result;
}

}  // namespace

int LoadImageEncodeLibrary() {
    if (g_hPellid.IsLoaded() && g_pBmpToJpg != nullptr) {
        return 1;
    }
    const std::string path = GetPackageFilePath("Pellid.so");
    platform::DebugOutput(path);
    if (!g_hPellid.Load(path)) {
        platform::DebugOutput("g_hPellid == NULL");
        return 0;
    }
    g_pBmpToJpg = g_hPellid.Function<BmpToJpgFn>("BmpToJpg");
    return g_pBmpToJpg != nullptr ? 1 : 0;
}

namespace {

std::int32_t WritePage(const PageStream* stream, const std::string& path,
                       std::int32_t type_to_write, std::int32_t color, std::int32_t job_file_type) {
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
            return SaveWmfFile(*page, path, folder);
        }
        case kSaveEmf: return SaveEmfFile(*page, path);
        case kSavePdf: return SaveSinglePdf(*page, path);
        case kSaveTif: return SaveTiffPage(*page, path);
        default: break;
    }
    if (job_file_type == kSaveJpg && (color == 0 || color == 1)) {
        return SaveThroughImageEncodeLibrary(*page, path);
    }
    EncoderId id{};
    const int encoder = type_to_write <= kSavePng ? GetEncoderClsidForType(type_to_write, &id) : -1;
    if (encoder < 0) {
        return -1;
    }
    return EncodeImage(encoder, *page, path);
}

}  // namespace

namespace {

// Writers fill a hidden file beside the target, which takes the target's
// name only once it is complete.
std::int32_t ThroughHiddenFile(const std::string& path,
                               const std::function<std::int32_t(const std::string&)>& write) {
    platform::OutputFile output(path);
    if (!output.is_open() || !output.CloseStream()) {
        return -1;
    }
    const std::int32_t result = write(output.temp_path());
    if (result != 0) {
        return result;
    }
    return output.Commit() ? 0 : -1;
}

}  // namespace

std::int32_t SaveScanImage(const PageStream* stream, const std::string& path,
                           std::int32_t type_to_write, std::int32_t color,
                           std::int32_t job_file_type) {
    if (stream == nullptr) {
        return -1;
    }
    return ThroughHiddenFile(path, [&](const std::string& temp_path) {
        return WritePage(stream, temp_path, type_to_write, color, job_file_type);
    });
}

std::int32_t SaveDocumentPage(const PageStream* stream, const std::string& path,
                              std::int32_t width, std::int32_t height) {
    if (stream == nullptr) {
        return -1;
    }
    std::string error;
    const auto page = ParseBmp(stream->data(), stream->size(), &error);
    if (!page) {
        platform::DebugOutput("page stream refused: " + error);
        return -1;
    }
    return ThroughHiddenFile(path, [&](const std::string& temp_path) {
        return WriteDefaultJpeg(*page, temp_path, JpegCanvas{width, height});
    });
}

}  // namespace brelvin
