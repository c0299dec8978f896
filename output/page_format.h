// What a page format is: the files' extension, the writer of a page, and
// whether its multi-page jobs make one document. The formats themselves
// are the rows of page_formats.h; the page writers see only this.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "codes/save_file_type.h"
#include "imaging/bmp_image.h"
#include "ocr/recognized_text.h"

namespace brelvin {

class ImageEncodeLibrary;

// What a page writer is given besides the file.
struct PageToWrite {
    const BmpImage& page;
    const std::string& name;                // the path the file is saved under
    std::int32_t color = 0;                 // the job's colour code (m_nColorMode)
    std::int32_t job_file_type = 0;         // the job's SaveFileType
    ImageEncodeLibrary* library = nullptr;  // for grey and black-and-white JPG
                                            // pages; null: one for this page
    const RecognizedPage* text = nullptr;   // words for a PDF page's text layer
    // The user's choice of compact files: black-and-white TIFF and PDF
    // pages as CCITT Group 4, grey PDF pages as one-component JPEG.
    bool compact = false;
    // The device's own JPEG of the page, when it has one (PageStream::
    // device_jpeg): a PDF page shows it in place of encoding the rows.
    std::span<const std::uint8_t> device_jpeg = {};
};

// Writes one page into `file` (flushed): 0, or nonzero when it failed.
using PageWriter = std::int32_t (*)(const PageToWrite& page, std::FILE* file);

// The document a format's multi-page jobs gather their pages into
// (document_builders.h makes it).
enum class DocumentKind { kNone, kPdf, kOfd };

struct PageFormat {
    SaveFileType type;
    std::string_view extension;  // without the dot
    PageWriter write = nullptr;  // null: no page is saved in this format
    // SaveScanImage's result for a page stream that holds no bitmap.
    std::int32_t unreadable_page = -1;
    // Set for the formats that hold many pages: a multi-page job of them
    // saves its pages as temporary JPEGs and makes one document at its end;
    // a job that is not multi-page and has no page writer makes a document
    // of each page.
    DocumentKind document = DocumentKind::kNone;
};

}  // namespace brelvin
