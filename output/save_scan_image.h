// Writes one finished page to one file of a given SaveFileType with the
// writer of its row in the page-format table (page_formats.h), into an
// unnamed file that takes its name only when it is whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/jpeg_follower.h"
#include "ocr/recognized_text.h"
#include "output/jpg_page_writer.h"
#include "output/multi_pdf_writer.h"
#include "platform/output_file.h"
#include "platform/worker_thread.h"

namespace brelvin {

class PageStream;

// Where a page goes and how it takes its name (see platform::OutputFile).
struct PageTarget {
    std::string path;  // the name chosen; once saved, the name the file took
    platform::Publication publication;
    int error = 0;  // the errno value of the step that failed, when known
};

// 0 when the file was written, -1 (or another nonzero code) when not; no
// partial file is left. `type_to_write` is the job's type, or jpg for the
// temporary pages of a multi-page PDF/OFD job; `color` is the job's colour
// code and `job_file_type` its SaveFileType. Grey and black-and-white JPG
// pages go through `library` (null: one loaded for this page alone). A PDF
// page given `text` draws its words invisibly over the picture. `compact`:
// the user's choice of compact files (PageToWrite::compact). A JPG page
// whose stream holds the device's JPEG (PageStream::device_jpeg) is that
// file, and a PDF page's picture is.
[[nodiscard]] std::int32_t SaveScanImage(const PageStream* stream, PageTarget& target,
                                         std::int32_t type_to_write, std::int32_t color,
                                         std::int32_t job_file_type,
                                         ImageEncodeLibrary* library = nullptr,
                                         const RecognizedPage* text = nullptr,
                                         bool compact = false);
// The same at `path`, which must not be taken (a file there is never
// replaced: the save fails instead).
[[nodiscard]] std::int32_t SaveScanImage(const PageStream* stream, const std::string& path,
                                         std::int32_t type_to_write, std::int32_t color,
                                         std::int32_t job_file_type,
                                         ImageEncodeLibrary* library = nullptr);

// The temporary JPEG page of a multi-page PDF or OFD job: as SaveScanImage
// with jpg to write, at `width` x `height` pixels (the job's page size, at
// which the document declares its images). A page that the device delivered
// narrower or shorter is filled out with white on the right and at the
// bottom; 0 or -1. With `rows_encoded`, which has followed the page's rows
// as they arrived (imaging/jpeg_follower.h), the page is finished by it. A
// stream that holds the device's JPEG of exactly that size is that file.
// `image`, when given, says what was written (a grey device JPEG has one
// component).
[[nodiscard]] std::int32_t SaveDocumentPage(const PageStream* stream, const std::string& path,
                                            std::int32_t width, std::int32_t height,
                                            JpegRowFollower* rows_encoded = nullptr,
                                            PdfPageImage* image = nullptr);

// A compact document's temporary page (--compact): a black-and-white page
// as a CCITT Group 4 TIFF when the document can hold one (`group4`: PDF),
// a grey page as a one-component JPEG, any other as SaveDocumentPage
// writes it (the device's JPEG too); at `width` x `height` pixels, filled
// out with white. 0 or -1; `image` says what was written.
[[nodiscard]] std::int32_t SaveCompactDocumentPage(const PageStream* stream,
                                                   const std::string& path, std::int32_t width,
                                                   std::int32_t height, bool group4,
                                                   PdfPageImage* image);

// Whether the device's JPEG in `stream` (PageStream::device_jpeg) fills
// `canvas` exactly, as a document's page must.
[[nodiscard]] bool DeviceJpegFills(const PageStream& stream, JpegCanvas canvas);

// The encoder of a JPEG page that follows the page's rows.
struct FollowedJpegPage {
    std::unique_ptr<JpegRowFollower> encoder;
    std::uint32_t row_bytes = 0;  // of the BMP page: pixel bytes to rows
};

// Starts encoding the page in `stream` as the default JPEG (quality 75,
// three components) at `canvas` while it is still arriving, on `worker`
// (the job's, which outlives the encoder): its header is written and its
// whole memory reserved. No encoder when the page cannot be followed (it
// is then encoded whole, when it is done).
FollowedJpegPage FollowJpegPage(const PageStream& stream, JpegCanvas canvas,
                                platform::WorkerThread& worker);

// The rows of the page in `stream` that have arrived so far (`page_bytes`
// of pixels) reach `page`'s encoder, which the first of them start at
// `canvas` on `worker` (FollowJpegPage).
void FollowPageRows(FollowedJpegPage& page, const PageStream& stream, std::uint32_t page_bytes,
                    JpegCanvas canvas, platform::WorkerThread& worker);

// A colour JPG page file whose JPEG `rows_encoded` has followed as the
// page arrived: as SaveScanImage with jpg to write; 0 or -1.
[[nodiscard]] std::int32_t SaveFollowedJpegPage(PageTarget& target, JpegRowFollower& rows_encoded);

}  // namespace brelvin
