// COfdWriter: one OFD document (GB/T 33190-2016) from JPEG pages, one page
// per image, each image over its whole page.
//
// The parts are built as a folder tree in the private temporary folder,
// packed into a zip file beside it in a fixed entry order, and the zip is
// moved to the output path only when every step succeeded:
//
// <temp> is a folder of the document's own in the private temporary folder.
//
//   <temp>/<name>/OFD.xml                          entry file
//   <temp>/<name>/Doc_0/Document.xml               common data, page list
//   <temp>/<name>/Doc_0/DocumentRes.xml            one MultiMedia per image
//   <temp>/<name>/Doc_0/Res/<image file name>.jpg  the page images
//   <temp>/<name>/Doc_0/Pages/Page_<i>/Content.xml one per page
//   <temp>/<name>.ofd                              the package
//
// OFD.xml names version 1.0 of the format and a DocID new for each
// document; folder entries are stored as folders; every entry carries the
// time the package was built.
//
// Object IDs for n pages: images 1..n, pages n+1..2n, then per page its
// layer and image object (2n+1+2i, 2n+2+2i); MaxUnitID 4n.
//
// Pages given the words recognised on them carry them as text objects over
// the image, in the image's layer, neither filled nor stroked: readers find
// and select them, and nothing is drawn. The document's one font (a
// resource in DocumentRes.xml, before the images) is then 4n + 1, the text
// objects follow from 4n + 2 in page and reading order, and MaxUnitID is
// the last of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ocr/recognized_text.h"
#include "ofd/zip_check.h"
#include "ofd/zip_library.h"
#include "platform/dynamic_library.h"
#include "platform/local_time.h"
#include "platform/output_file.h"

namespace brelvin {

// The namespace GB/T 33190-2016 gives the "ofd" prefix.
inline constexpr const char* kOfdNamespace = "http://www.ofdspec.org/2016";

// A page length in millimetres as the page XML writes it: pixels / dpi x
// 25.4, divided first, in double with the dpi as a float, rounded to a float,
// printed with five decimals in every locale (2550 at 300 dpi: "215.89999").
std::string OfdMillimetres(std::int32_t pixels, std::int32_t dpi);

// The text after the last "/", or the whole text.
std::string GetFileNameFromPath(const std::string& path);

class COfdWriter {
  public:
    // Loads the zip library (by default the system's minizip).
    explicit COfdWriter(std::string zip_library = kZipLibraryName);
    COfdWriter(const COfdWriter&) = delete;
    COfdWriter& operator=(const COfdWriter&) = delete;

    // Builds the document in a folder of its own, checks the package and
    // publishes it at `output_path` as platform::OutputFile does (a taken
    // name is never replaced unless `publication` says so; the name taken
    // goes to `published`). 1 when every step succeeded, else 0; nothing is
    // then written at the output path. The build folder is always removed;
    // the images themselves are left alone. `texts`, when given, has an
    // entry per page: its words (pixels at `dpi`), or null.
    [[nodiscard]] int SaveAsOfd(const std::vector<std::string>& images,
                                const std::vector<std::int32_t>& widths,
                                const std::vector<std::int32_t>& heights, std::int32_t dpi,
                                const std::string& output_path,
                                const platform::Publication& publication = {},
                                std::string* published = nullptr,
                                const std::vector<const RecognizedPage*>& texts = {});

  private:
    [[nodiscard]] int CreateOfdXml(const std::string& name);
    [[nodiscard]] int CreateDocumentXml(const std::string& doc_folder);
    [[nodiscard]] int CreateResFolder(const std::string& res_folder);
    [[nodiscard]] int CreatePagesFolder(const std::string& pages_folder,
                                        const std::vector<std::int32_t>& widths,
                                        const std::vector<std::int32_t>& heights);
    [[nodiscard]] int CreatePageXml(const std::string& page_folder, int index,
                                    const std::string& width_mm, const std::string& height_mm);
    // The page's words as text objects, numbered from next_text_id_ on.
    std::string TextObjects(int index);
    [[nodiscard]] int ZipFileToOfd(const std::string& name);
    [[nodiscard]] int AddFileToZip(zipFile archive, const std::string& entry,
                                   const std::string& source);

    std::string m_strTempPath;  // this document's build folder, ends in "/"
    std::int32_t m_nCurID = 0;
    std::vector<std::string> m_arrFileName;
    std::vector<std::string> m_arrFilePath;
    std::int32_t m_nDpi = 0;
    std::vector<const RecognizedPage*> page_texts_;  // by page; null: no words
    std::int32_t text_font_id_ = 0;                  // 0 when no page has words
    std::int32_t next_text_id_ = 0;
    platform::LocalTime m_now;              // the zip entries' date and time
    std::vector<ZipEntryRecord> m_entries;  // what went into the package
    platform::DynamicLibrary minizip_;      // m_hZlib: the zip library, minizip
    ZipFunctions zip_;
};

}  // namespace brelvin
