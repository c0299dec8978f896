#include "output/save_scan_image.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "imaging/bmp_image.h"
#include "imaging/jpeg_writer.h"
#include "output/job_fields.h"
#include "output/page_codecs.h"
#include "output/page_formats.h"
#include "platform/debug_output.h"
#include "platform/output_file.h"
#include "scan/page_stream.h"

namespace brelvin {

namespace {

// The device's JPEG of the page, as it came but for its header.
std::int32_t WriteDeviceJpeg(const PageStream& stream, std::FILE* file) {
    const std::span<const std::uint8_t> jpeg = stream.device_jpeg();
    return platform::WriteToStream(file,
                                   [&](std::FILE* out) {
                                       return std::fwrite(jpeg.data(), 1, jpeg.size(), out) ==
                                              jpeg.size();
                                   })
               ? 0
               : -1;
}

std::int32_t WritePage(const PageStream* stream, std::FILE* file, const std::string& name,
                       std::int32_t type_to_write, std::int32_t color, std::int32_t job_file_type,
                       ImageEncodeLibrary* library, const RecognizedPage* text, bool compact) {
    const PageFormat* format = FindPageFormat(type_to_write);
    if (format == nullptr || format->write == nullptr) {
        return -1;
    }
    std::string error;
    const auto page = ParseBmp(stream->data(), stream->size(), &error);
    if (!page) {
        platform::DebugOutput("page stream refused: " + error);
        return format->unreadable_page;
    }
    return format->write(PageToWrite{*page, name, color, job_file_type, library, text, compact,
                                     stream->device_jpeg()},
                         file);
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
                           ImageEncodeLibrary* library, const RecognizedPage* text, bool compact) {
    if (stream == nullptr) {
        return -1;
    }
    if (type_to_write == kSaveJpg && !stream->device_jpeg().empty()) {
        return ThroughOutputFile(target,
                                 [&](std::FILE* file) { return WriteDeviceJpeg(*stream, file); });
    }
    return ThroughOutputFile(target, [&](std::FILE* file) {
        return WritePage(stream, file, target.path, type_to_write, color, job_file_type, library,
                         text, compact);
    });
}

std::int32_t SaveScanImage(const PageStream* stream, const std::string& path,
                           std::int32_t type_to_write, std::int32_t color,
                           std::int32_t job_file_type, ImageEncodeLibrary* library) {
    PageTarget target{path, {}, 0};
    return SaveScanImage(stream, target, type_to_write, color, job_file_type, library);
}

FollowedJpegPage FollowJpegPage(const PageStream& stream, JpegCanvas canvas,
                                platform::WorkerThread& worker) {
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
    static_cast<void>(followed.encoder->Start(worker));
    return followed;
}

void FollowPageRows(FollowedJpegPage& page, const PageStream& stream, std::uint32_t page_bytes,
                    JpegCanvas canvas, platform::WorkerThread& worker) {
    if (page_bytes == 0) {
        return;
    }
    if (page.encoder == nullptr) {
        page = FollowJpegPage(stream, canvas, worker);
        if (page.encoder == nullptr) {
            return;
        }
    }
    // The runner hands over whole rows of the BMP page.
    page.encoder->RowsArrived(static_cast<std::int32_t>(page_bytes / page.row_bytes));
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

bool DeviceJpegFills(const PageStream& stream, JpegCanvas canvas) {
    const PageStream::DeviceJpegShape& shape = stream.device_jpeg_shape();
    return !stream.device_jpeg().empty() && shape.width == canvas.width &&
           shape.height == canvas.height;
}

namespace {

// Writes a document's temporary page at `path` through `write`, given the
// page as parsed from `stream` (or the device's JPEG, when it fills
// `canvas`, and `image` then says which): 0, or -1 for a stream that is
// not a page.
// The path is the empty file that reserved the name: it is replaced. Only
// this job reads the page again (or a later one, after a kill, which
// leaves it whole): no flush until it is the user's.
std::int32_t WriteDocumentPage(
    const PageStream* stream, const std::string& path, JpegCanvas canvas, PdfPageImage* image,
    const std::function<std::int32_t(const BmpImage&, std::FILE*)>& write) {
    if (stream == nullptr) {
        return -1;
    }
    if (DeviceJpegFills(*stream, canvas)) {
        if (image != nullptr) {
            *image = {stream->device_jpeg_shape().components == 1 ? PdfPageImage::Kind::kGreyJpeg
                                                                  : PdfPageImage::Kind::kColourJpeg,
                      0, 0};
        }
        PageTarget target{path, {.next_name = {}, .replace = true, .flush = false}, 0};
        return ThroughOutputFile(target,
                                 [&](std::FILE* file) { return WriteDeviceJpeg(*stream, file); });
    }
    std::string error;
    const auto page = ParseBmp(stream->data(), stream->size(), &error);
    if (!page) {
        platform::DebugOutput("page stream refused: " + error);
        return -1;
    }
    PageTarget target{path, {.next_name = {}, .replace = true, .flush = false}, 0};
    return ThroughOutputFile(target, [&](std::FILE* file) { return write(*page, file); });
}

}  // namespace

std::int32_t SaveDocumentPage(const PageStream* stream, const std::string& path, std::int32_t width,
                              std::int32_t height, JpegRowFollower* rows_encoded,
                              PdfPageImage* image) {
    if (image != nullptr) {
        *image = {PdfPageImage::Kind::kColourJpeg, 0, 0};
    }
    return WriteDocumentPage(
        stream, path, {width, height}, image, [&](const BmpImage& page, std::FILE* file) {
            return rows_encoded == nullptr ? WriteDefaultJpeg(page, file, JpegCanvas{width, height})
                                           : FinishInto(*rows_encoded, file);
        });
}

std::int32_t SaveCompactDocumentPage(const PageStream* stream, const std::string& path,
                                     std::int32_t width, std::int32_t height, bool group4,
                                     PdfPageImage* image) {
    return WriteDocumentPage(
        stream, path, {width, height}, image, [&](const BmpImage& page, std::FILE* file) {
            if (group4 && page.bits_per_pixel == 1) {
                const std::optional<G4Tiff> g4 = EncodeG4Tiff(page, width, height);
                if (!g4) {
                    return -1;
                }
                *image = {PdfPageImage::Kind::kGroup4, g4->strip_offset, g4->strip_length};
                return std::fwrite(g4->bytes.data(), 1, g4->bytes.size(), file) ==
                                   g4->bytes.size() &&
                               std::fflush(file) == 0
                           ? 0
                           : -1;
            }
            const bool grey =
                page.bits_per_pixel == 1 || (page.bits_per_pixel == 8 && page.HasGreyPalette());
            *image = {grey ? PdfPageImage::Kind::kGreyJpeg : PdfPageImage::Kind::kColourJpeg, 0, 0};
            const JpegCanvas canvas{width, height};
            return grey ? WriteJpegFile(page, file, kDefaultJpegQuality, JpegComponents::kAsPage,
                                        canvas)
                        : WriteDefaultJpeg(page, file, canvas);
        });
}

}  // namespace brelvin
