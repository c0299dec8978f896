#include "output/document_builders.h"

#include "app/brelvin_app.h"
#include "output/file_naming.h"
#include "output/multi_pdf_writer.h"
#include "output/save_scan_image.h"
#include "ofd/ofd_writer.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/temp_directory.h"

namespace brelvin {

std::vector<std::string> ReorderTwoSided(const std::vector<std::string>& pages,
                                         std::int32_t odd_page_count) {
    const auto m = static_cast<std::int32_t>(pages.size());
    if (odd_page_count <= 0) {
        return pages;
    }
    std::vector<std::string> ordered;
    std::int32_t front = 0;
    std::int32_t back = m - 1;
    std::int32_t taken = 0;
    while (taken < m) {
        if (front < m) {
            ordered.push_back(pages[front++]);
            ++taken;
        }
        if (back >= odd_page_count) {
            ordered.push_back(pages[back--]);
            ++taken;
        }
    }
    ordered.resize(pages.size());
    return ordered;
}

std::int32_t CreatePdfFromJpg(CBrelvinApp& app) {
    platform::DebugOutput("-------CreatePdfFromJpg------------start");
    auto document = PDF_BeginDocument(app.m_nImageWidth, app.m_nImageHeight);
    if (!document) {
        platform::DebugOutput("-------NULL==pPDF");
        return -1;
    }
    std::string output;
    if (platform::IsDirectory(app.m_szSavePath) &&
        GetFilePathForZiviVuro(app, app.m_scanUtility.m_nOddPageCount,
                               platform::CurrentLocalTime(), &output) != 1) {
        output.clear();
    }
    PutPagesInReadingOrder(app);
    std::int32_t result = 0;
    for (const std::string& page : app.m_lstScanFile) {
        std::uint64_t length = 0;
        if (!platform::FileSize(page, &length)) {
            platform::DebugOutput("-------cf------------error");
            result = -1;
            break;
        }
        if (PDF_AddJpeg(page, document.get(), app.m_nImageWidth, app.m_nImageHeight,
                        app.m_nResolution, length) != 0) {
            platform::DebugOutput("---------PDF_AddJpeg----error");
            result = -1;
            break;
        }
    }
    if (result == 0) {
        std::uint64_t total = 0;
        if (PDF_EndDocument(document.get(), &total) != 0) {
            platform::DebugOutput("---------PDF_EndDocument----error");
            result = -1;
        } else if (output.empty() || PDF_ToFile(std::move(document), output) != 0) {
            platform::DebugOutput("---------PDF_ToFile----error");
            result = -1;
        }
    }
    return FinishDocument(app, result, output);
}

std::int32_t FinishDocument(CBrelvinApp& app, std::int32_t result, const std::string& output) {
    if (result != 0) {
        // The temporary pages are the only copy of the scan: keep them.
        KeepPagesAsJpg(app);
        return result;
    }
    for (const std::string& page : app.m_lstScanFile) {
        if (!platform::RemoveFile(page)) {
            platform::DebugOutput("---------Delete temporary file error----");
        }
    }
    app.m_lstScanFile.assign(1, output);
    return 0;
}

void PutPagesInReadingOrder(CBrelvinApp& app) {
    const std::int32_t odd_pages = app.m_scanUtility.m_nOddPageCount;
    if (odd_pages > 0) {
        platform::DebugOutput("nEvenIndex = " +
                              std::to_string(static_cast<std::int64_t>(app.m_lstScanFile.size()) - 1));
        app.m_lstScanFile = ReorderTwoSided(app.m_lstScanFile, odd_pages);
    }
}

std::int32_t CreateOfdFromJpg(CBrelvinApp& app) {
    platform::DebugOutput("-------CreateOfdFromJpg------------start");
    // The same reading order as the PDF of the same job.
    PutPagesInReadingOrder(app);
    const std::vector<std::int32_t> widths(app.m_lstScanFile.size(), app.m_nImageWidth);
    const std::vector<std::int32_t> heights(app.m_lstScanFile.size(), app.m_nImageHeight);
    std::string output;
    if (platform::IsDirectory(app.m_szSavePath) &&
        GetFilePathForZiviVuro(app, app.m_scanUtility.m_nOddPageCount,
                               platform::CurrentLocalTime(), &output) != 1) {
        output.clear();
    }
    int saved = 0;
    {
        COfdWriter writer;
        saved = output.empty() ? 0
                               : writer.SaveAsOfd(app.m_lstScanFile, widths, heights,
                                                  app.m_nResolution, output);
    }
    const std::int32_t result = FinishDocument(app, saved != 0 ? 0 : -1, output);
    platform::DebugOutput("-------CreateOfdFromJpg------------end");
    return result;
}

std::int32_t SaveOfdPage(const PageStream* stream, const std::string& path, std::int32_t width,
                         std::int32_t height, std::int32_t dpi) {
    std::string folder;
    std::string jpeg;
    if (!platform::PrivateTempDirectory(&folder) ||
        !platform::CreateUniqueTempFile(folder, "Jpg", &jpeg, nullptr)) {
        return -1;
    }
    int saved = 0;
    if (SaveDocumentPage(stream, jpeg, width, height) == 0) {
        COfdWriter writer;
        saved = writer.SaveAsOfd({jpeg}, {width}, {height}, dpi, path);
    }
    platform::RemoveFile(jpeg);
    return saved != 0 ? 0 : -1;
}

void KeepPagesAsJpg(CBrelvinApp& app) {
    // Named like the pages of a JPG job; the job's own type and counters are
    // left alone.
    JobFields naming = static_cast<const JobFields&>(app);
    naming.m_nFileType = kSaveJpg;
    std::vector<std::string> kept;
    for (const std::string& page : app.m_lstScanFile) {
        std::string target;
        if (GetFilePathForZiviVuro(naming, app.m_scanUtility.m_nOddPageCount,
                                   platform::CurrentLocalTime(), &target) == 1 &&
            platform::MoveFile(page, target)) {
            platform::DebugOutput("page kept as " + target);
            kept.push_back(target);
        } else {
            platform::DebugOutput("page kept at " + page);
            kept.push_back(page);
        }
    }
    app.m_lstScanFile = std::move(kept);
}

}  // namespace brelvin
