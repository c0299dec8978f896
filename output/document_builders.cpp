#include "output/document_builders.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "ofd/ofd_writer.h"
#include "output/file_naming.h"
#include "output/multi_pdf_writer.h"
#include "output/save_scan_image.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/output_file.h"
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
            ordered.push_back(pages[static_cast<std::size_t>(front++)]);
            ++taken;
        }
        if (back >= odd_page_count) {
            ordered.push_back(pages[static_cast<std::size_t>(back--)]);
            ++taken;
        }
    }
    ordered.resize(pages.size());
    return ordered;
}

std::int32_t CreatePdfFromJpg(JobFields& job, std::int32_t odd_page_count) {
    platform::DebugOutput("-------CreatePdfFromJpg------------start");
    auto document = PDF_BeginDocument(job.m_nImageWidth, job.m_nImageHeight);
    if (!document) {
        platform::DebugOutput("-------NULL==pPDF");
        return -1;
    }
    std::string output;
    if (platform::IsDirectory(job.m_szSavePath) &&
        GetFilePathForZiviVuro(job, odd_page_count, platform::CurrentLocalTime(), &output) != 1) {
        output.clear();
    }
    PutPagesInReadingOrder(job, odd_page_count);
    std::int32_t result = 0;
    for (const std::string& page : job.m_lstScanFile) {
        std::uint64_t length = 0;
        if (!platform::FileSize(page, &length)) {
            platform::DebugOutput("-------cf------------error");
            result = -1;
            break;
        }
        if (PDF_AddJpeg(page, document.get(), job.m_nImageWidth, job.m_nImageHeight,
                        job.m_nResolution, length) != 0) {
            platform::DebugOutput("---------PDF_AddJpeg----error");
            result = -1;
            break;
        }
    }
    if (result == 0) {
        std::uint64_t total = 0;
        const platform::Publication publication{NextFreeName(job, odd_page_count), false};
        if (PDF_EndDocument(document.get(), &total) != 0) {
            platform::DebugOutput("---------PDF_EndDocument----error");
            result = -1;
        } else if (output.empty() ||
                   PDF_ToFile(std::move(document), output, publication, &output) != 0) {
            platform::DebugOutput("---------PDF_ToFile----error");
            result = -1;
        }
    }
    return FinishDocument(job, result, output);
}

std::int32_t FinishDocument(JobFields& job, std::int32_t result, const std::string& output) {
    if (result != 0) {
        // The temporary pages are the only copy of the scan: keep them.
        KeepPagesAsJpg(job);
        return result;
    }
    for (const std::string& page : job.m_lstScanFile) {
        if (!platform::RemoveFile(page)) {
            platform::DebugOutput("---------Delete temporary file error----");
        }
    }
    job.m_lstScanFile.assign(1, output);
    return 0;
}

void PutPagesInReadingOrder(JobFields& job, std::int32_t odd_page_count) {
    const std::int32_t odd_pages = odd_page_count;
    if (odd_pages > 0) {
        platform::DebugOutput(
            "nEvenIndex = " +
            std::to_string(static_cast<std::int64_t>(job.m_lstScanFile.size()) - 1));
        job.m_lstScanFile = ReorderTwoSided(job.m_lstScanFile, odd_pages);
    }
}

std::int32_t CreateOfdFromJpg(JobFields& job, std::int32_t odd_page_count) {
    platform::DebugOutput("-------CreateOfdFromJpg------------start");
    // The same reading order as the PDF of the same job.
    PutPagesInReadingOrder(job, odd_page_count);
    const std::vector<std::int32_t> widths(job.m_lstScanFile.size(), job.m_nImageWidth);
    const std::vector<std::int32_t> heights(job.m_lstScanFile.size(), job.m_nImageHeight);
    std::string output;
    if (platform::IsDirectory(job.m_szSavePath) &&
        GetFilePathForZiviVuro(job, odd_page_count, platform::CurrentLocalTime(), &output) != 1) {
        output.clear();
    }
    int saved = 0;
    {
        COfdWriter writer;
        const platform::Publication publication{NextFreeName(job, odd_page_count), false};
        saved = output.empty() ? 0
                               : writer.SaveAsOfd(job.m_lstScanFile, widths, heights,
                                                  job.m_nResolution, output, publication, &output);
    }
    const std::int32_t result = FinishDocument(job, saved != 0 ? 0 : -1, output);
    platform::DebugOutput("-------CreateOfdFromJpg------------end");
    return result;
}

std::int32_t SaveOfdPage(const PageStream* stream, PageTarget& target, std::int32_t width,
                         std::int32_t height, std::int32_t dpi) {
    std::string folder;
    std::string jpeg;
    if (!platform::PrivateTempDirectory(&folder, &target.error) ||
        !platform::CreateUniqueTempFile(folder, "Jpg", &jpeg, &target.error)) {
        return -1;
    }
    int saved = 0;
    if (SaveDocumentPage(stream, jpeg, width, height) == 0) {
        COfdWriter writer;
        saved = writer.SaveAsOfd({jpeg}, {width}, {height}, dpi, target.path, target.publication,
                                 &target.path);
    }
    platform::RemoveFile(jpeg);
    return saved != 0 ? 0 : -1;
}

std::string DocumentPagePrefix(std::size_t index, std::int32_t odd_page_count) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "Jpg-%ld-%06zu-%d-", static_cast<long>(::getpid()), index,
                  static_cast<int>(odd_page_count));
    return prefix;
}

std::vector<std::string> KeepPagesAsJpg(JobFields& job) {
    std::vector<std::string> kept = KeepPagesInSaveFolder(job, job.m_lstScanFile);
    job.m_lstScanFile = kept;
    return kept;
}

std::vector<std::string> KeepPagesInSaveFolder(const JobFields& job,
                                               const std::vector<std::string>& pages) {
    // Sorting the names gives the order of `pages` (the reading order).
    JobFields naming = JpgPageNaming(job);
    std::vector<std::string> kept;
    for (const std::string& page : pages) {
        std::string target;
        std::string published;
        if (GetFilePathForZiviVuro(naming, 0, platform::CurrentLocalTime(), &target) == 1 &&
            platform::MoveToNewFile(page, target, {NextFreeName(naming, 0), false}, &published)) {
            platform::DebugOutput("page kept as " + published);
            kept.push_back(published);
        } else {
            platform::DebugOutput("page kept at " + page);
            kept.push_back(page);
        }
    }
    return kept;
}

std::vector<std::string> RecoverAbandonedPages(const JobFields& job) {
    std::string folder;
    if (!platform::PrivateTempDirectory(&folder)) {
        return {};
    }
    struct Page {
        std::size_t index;
        std::string path;
    };
    struct Job {
        std::int32_t odd_page_count = 0;
        std::vector<Page> pages;
    };
    std::map<long, Job> jobs;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return {};
    }
    while (const dirent* entry = ::readdir(dir)) {
        long pid = 0;
        std::size_t index = 0;
        int odd = 0;
        int consumed = 0;
        if (std::sscanf(entry->d_name, "Jpg-%ld-%zu-%d-%n", &pid, &index, &odd, &consumed) != 3 ||
            consumed == 0 || std::strlen(entry->d_name + consumed) != 6 || pid <= 0 ||
            pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;  // not a page, or its job may still be running
        }
        const std::string path = folder + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        if (st.st_size == 0) {
            platform::RemoveFile(path);  // a name reserved for a page never written
            continue;
        }
        Job& owner = jobs[pid];
        owner.odd_page_count = std::max(owner.odd_page_count, odd);
        owner.pages.push_back({index, path});
    }
    ::closedir(dir);
    std::vector<std::string> recovered;
    for (auto& [pid, owner] : jobs) {
        std::sort(owner.pages.begin(), owner.pages.end(),
                  [](const Page& a, const Page& b) { return a.index < b.index; });
        std::vector<std::string> paths;
        for (const Page& page : owner.pages) {
            paths.push_back(page.path);
        }
        for (std::string& kept :
             KeepPagesInSaveFolder(job, ReorderTwoSided(paths, owner.odd_page_count))) {
            recovered.push_back(std::move(kept));
        }
    }
    return recovered;
}

}  // namespace brelvin
