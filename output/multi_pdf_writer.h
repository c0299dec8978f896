// The multi-page PDF 1.3 writer: one page per JPEG file, each image drawn
// over the whole page. The PDF text is built in memory as pages are added;
// the JPEG bytes are copied from their files only while the file is written,
// one file at a time, so memory does not grow with the pages' size.
//
// Layout (lines end in CR LF): the 18-byte header; per page k, with
// n = 2 + 5k: the image (n), the page (n + 1), its content (n + 2), the
// content's length (n + 3), its resources (n + 4); then the catalog
// (C = 2 + 5 x pages), the page tree (object 1), the cross-reference table
// and the trailer. A page given the words recognised on it draws them
// invisibly over its image (pdf_text_layer.h); the first such page is
// followed by the text layer's font (n + 5 to n + 10), and the objects of
// the pages after it are numbered from there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ocr/recognized_text.h"
#include "platform/output_file.h"

namespace brelvin {

// The error of PDF_AddJpeg, PDF_EndDocument and PDF_ToFile.
constexpr std::int32_t kPdfError = 1627;
constexpr std::int32_t kPdfMaxPages = 1000;

// How a page's picture is held in its file: the default, a colour JPEG
// (DeviceRGB); or, for compact documents, a one-component JPEG
// (DeviceGray) or CCITT Group 4 bits (a one-bit DeviceGray image) at
// `offset` in the file (a TIFF's one strip).
struct PdfPageImage {
    enum class Kind { kColourJpeg, kGreyJpeg, kGroup4 };
    Kind kind = Kind::kColourJpeg;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // the picture's bytes (0: the file's, from `offset`)
};

struct PdfJpegPage {
    std::string jpeg_path;
    std::uint64_t jpeg_offset = 0;  // where the picture's bytes begin in the file
    std::uint64_t jpeg_length = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t page_object = 0;
    std::string text_before;  // the image object's head
    std::string text_after;   // the rest of the image object and the page's other objects
};

struct PdfDocument {
    std::vector<PdfJpegPage> pages;
    std::string header;
    std::string trailer;
    std::vector<std::uint64_t> offsets;  // by object number; 0 is the free entry
    std::int32_t page_width = 0;
    std::int32_t page_height = 0;
    std::int32_t next_object = 2;
    std::uint64_t length = 0;  // bytes of the file before the text being added
    std::int32_t image_number = 0;
    std::int32_t text_font_object = 0;  // the text layer's font, 0 until a page has text
};

// A new, empty document for pages of `width` x `height` pixels.
std::unique_ptr<PdfDocument> PDF_BeginDocument(std::int32_t width, std::int32_t height);

// Adds a page for the JPEG file, with the words of `words` (when given and
// not empty) as its invisible text layer: 0, or kPdfError when the document
// is missing or full (1000 pages). A `sideways` page (one turned upright by
// a quarter) is the document's page size turned: as wide as the others are
// high. `image` says how the file holds the picture (`jpeg_length` bytes
// of it).
[[nodiscard]] std::int32_t PDF_AddJpeg(const std::string& jpeg_path, PdfDocument* document,
                                       std::int32_t width, std::int32_t height,
                                       std::int32_t resolution, std::uint64_t jpeg_length,
                                       const RecognizedPage* words = nullptr, bool sideways = false,
                                       PdfPageImage image = {});

// Completes the text; `total` receives the file's size. 0 or kPdfError.
[[nodiscard]] std::int32_t PDF_EndDocument(PdfDocument* document, std::uint64_t* total);

// Writes the file (it appears under its name only once complete and on disk,
// and takes it as platform::OutputFile does: a taken name is never replaced
// unless `publication` says so; the name taken goes to `published`) and
// frees the document: 0, the system's error code when the file cannot be
// created, or kPdfError when writing fails.
[[nodiscard]] std::int32_t PDF_ToFile(std::unique_ptr<PdfDocument> document,
                                      const std::string& path,
                                      const platform::Publication& publication = {},
                                      std::string* published = nullptr);

}  // namespace brelvin
