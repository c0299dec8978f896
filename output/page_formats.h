// The formats a job saves its pages in, one row each: the files' extension,
// the writer of a page, and for the formats that hold many
// pages, what gathers a multi-page job into one document. Naming, page
// saving and the job's end all read this table, so a new page format is
// its writer and one row here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "imaging/bmp_image.h"
#include "ocr/recognized_text.h"
#include "output/job_fields.h"

namespace brelvin {

class ImageEncodeLibrary;
class PageStream;
struct PageTarget;

// What a page writer is given besides the file.
struct PageToWrite {
    const BmpImage& page;
    const std::string& name;                // the path the file is saved under
    std::int32_t color = 0;                 // the job's colour code (m_nColorMode)
    std::int32_t job_file_type = 0;         // the job's SaveFileType
    ImageEncodeLibrary* library = nullptr;  // for grey and black-and-white JPG
                                            // pages; null: one for this page
    const RecognizedPage* text = nullptr;   // words for a PDF page's text layer
};

// Writes one page into `file` (flushed): 0, or nonzero when it failed.
using PageWriter = std::int32_t (*)(const PageToWrite& page, std::FILE* file);

// Builds the job's one document from its temporary JPEG pages when the job
// ends (document_builders.h); `odd_page_count` is the pages scanned before
// a turnover.
using DocumentBuilder = std::int32_t (*)(JobFields& job, std::int32_t odd_page_count);

// One page as a document of its own, for a job that is not multi-page and
// whose format has no page writer; `width` x `height` pixels at `dpi`,
// with the page's words when recognised (else null).
using OnePageDocument = std::int32_t (*)(const PageStream* stream, PageTarget& target,
                                         std::int32_t width, std::int32_t height, std::int32_t dpi,
                                         const RecognizedPage* text);

struct PageFormat {
    SaveFileType type;
    std::string_view extension;  // without the dot
    PageWriter write = nullptr;  // null: no page is saved in this format
    // SaveScanImage's result for a page stream that holds no bitmap.
    std::int32_t unreadable_page = -1;
    // Set for the formats that hold many pages: a multi-page job of them
    // saves its pages as temporary JPEGs and makes one document at its end.
    DocumentBuilder build_document = nullptr;
    OnePageDocument save_one_page_document = nullptr;
};

// The row of a SaveFileType, or null for a number that is none.
[[nodiscard]] const PageFormat* FindPageFormat(std::int32_t file_type);

// Whether a multi-page job of `file_type` gathers its pages into one
// document (PDF and OFD).
[[nodiscard]] bool HoldsManyPages(std::int32_t file_type);

}  // namespace brelvin
