#include "output/page_formats.h"

#include <iterator>

#include "output/bmp_writer.h"
#include "output/jpg_page_writer.h"
#include "output/metafile_writer.h"
#include "output/page_codecs.h"
#include "output/png_writer.h"
#include "output/single_pdf_writer.h"

#include "platform/debug_output.h"
#include "platform/temp_directory.h"

namespace brelvin {
namespace {

std::int32_t WriteWmfPage(const PageToWrite& page, std::FILE* file) {
    // The picture is recorded as an EMF file first, in the private folder.
    std::string folder;
    if (!platform::PrivateTempDirectory(&folder)) {
        return -1;
    }
    return SaveWmfFile(page.page, file, folder);
}

std::int32_t WritePdfPage(const PageToWrite& page, std::FILE* file) {
    platform::DebugOutput("save PDF!!!!!!!!!!!!!!!!!!!!1");
    return SaveSinglePdf(page.page, file, page.name, page.text, page.compact, page.device_jpeg);
}

// Rows in SaveFileType order.
constexpr PageFormat kPageFormats[] = {
    {.type = kSaveWmf, .extension = "wmf", .write = WriteWmfPage, .unreadable_page = -41},
    {.type = kSaveEmf,
     .extension = "emf",
     .write = [](const PageToWrite& page, std::FILE* file) { return SaveEmfFile(page.page, file); },
     .unreadable_page = -41},
    {.type = kSaveBmp,
     .extension = "bmp",
     .write = [](const PageToWrite& page,
                 std::FILE* file) { return WriteBmpFile(page.page, file); }},
    {.type = kSaveTif,
     .extension = "tif",
     .write =
         [](const PageToWrite& page, std::FILE* file) {
             return SaveTiffPage(page.page, file, EncodingCores(), page.compact);
         }},
    {.type = kSaveJpg, .extension = "jpg", .write = WriteJpgPage},
    {.type = kSaveGif,
     .extension = "gif",
     .write = [](const PageToWrite& page,
                 std::FILE* file) { return WriteGifFile(page.page, file); }},
    {.type = kSavePng,
     .extension = "png",
     .write = [](const PageToWrite& page,
                 std::FILE* file) { return WritePngFile(page.page, file); }},
    {.type = kSavePdf, .extension = "pdf", .write = WritePdfPage, .document = DocumentKind::kPdf},
    // Named, but never written: a page of these types is missing from the
    // output and the job goes on.
    {.type = kSaveDoc, .extension = "doc"},
    {.type = kSaveTxt, .extension = "txt"},
    {.type = kSaveOfd, .extension = "ofd", .document = DocumentKind::kOfd},
};

}  // namespace

const PageFormat* FindPageFormat(std::int32_t file_type) {
    for (const PageFormat& format : kPageFormats) {
        if (format.type == file_type) {
            return &format;
        }
    }
    return nullptr;
}

bool HoldsManyPages(std::int32_t file_type) {
    const PageFormat* format = FindPageFormat(file_type);
    return format != nullptr && format->document != DocumentKind::kNone;
}

}  // namespace brelvin
