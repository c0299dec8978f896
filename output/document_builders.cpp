#include "output/document_builders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "ofd/ofd_writer.h"
#include "output/file_naming.h"
#include "output/multi_pdf_writer.h"
#include "output/save_scan_image.h"
#include "output/text_fields.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/output_file.h"
#include "platform/temp_directory.h"

namespace brelvin {
namespace {

// The document's page count and the fields of its text, for its name.
void NoteDocumentForNaming(JobFields& job) {
    job.name_fields.pages = static_cast<int>(job.m_lstScanFile.size());
    std::vector<const RecognizedPage*> texts;
    for (const std::string& page : job.m_lstScanFile) {
        const auto text = job.page_text.find(page);
        texts.push_back(text != job.page_text.end() ? &text->second : nullptr);
    }
    job.name_fields.first_line = FirstLineOf(texts);
    job.name_fields.text_date = FirstDateOf(texts);
}

}  // namespace

// `pages` is in scanning order: odd_page_count fronts, then the backs from the last sheet to the
// first. Pages are taken from the start and the end in turn, so with a count of 3 the stack 1 3 5
// 6 4 2 becomes 1 2 3 4 5 6. Once the backs run out, the remaining fronts follow one another.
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
    // With more backs than fronts and an odd total, the last pass takes the middle page from both
    // ends: three pages with a count of 1 give places 0, 2, 1, 1, cut here to 0, 2, 1.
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
    NoteDocumentForNaming(job);
    if (platform::IsDirectory(job.save_folder) &&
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
        const auto text = job.page_text.find(page);
        const bool sideways = job.pages_turned_sideways.contains(page);
        // A compact page's picture is as its file holds it.
        const auto compact = job.page_images.find(page);
        const PdfPageImage image =
            compact != job.page_images.end() ? compact->second : PdfPageImage{};
        if (image.length != 0) {
            length = image.length;
        }
        if (PDF_AddJpeg(page, document.get(), sideways ? job.m_nImageHeight : job.m_nImageWidth,
                        sideways ? job.m_nImageWidth : job.m_nImageHeight, job.m_nResolution,
                        length, text != job.page_text.end() ? &text->second : nullptr, sideways,
                        image) != 0) {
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
    job.page_text.clear();
    job.pages_turned_sideways.clear();
    job.page_images.clear();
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

// Gaps in the stack are filled with empty strings, reordered like pages and then dropped. Take
// four places, a count of 2 and a, b, c at places 0 to 2: a, gap, b, c leaves a, b, c, while
// closing the gap first would give a, c, b. pages_scanned accounts for gaps after the last page,
// which the places themselves cannot show. Each place may be used once; a second page there would
// replace the first.
std::vector<std::string> ReorderTwoSidedByPlace(
    const std::vector<std::pair<std::size_t, std::string>>& pages, std::size_t pages_scanned,
    std::int32_t odd_page_count) {
    std::size_t places = pages_scanned;
    for (const auto& page : pages) {
        places = std::max(places, page.first + 1);
    }
    std::vector<std::string> stack(places);  // empty: no page there
    for (const auto& [place, path] : pages) {
        stack[place] = path;
    }
    std::vector<std::string> ordered = ReorderTwoSided(stack, odd_page_count);
    ordered.erase(std::remove(ordered.begin(), ordered.end(), std::string()), ordered.end());
    return ordered;
}

std::vector<std::string> StackInScanOrder(const JobFields& job) {
    const std::size_t scanned = job.m_lstScanFile.size() + job.blank_pages_left_out.size();
    std::vector<std::string> stack(scanned);
    std::size_t next = 0;
    for (std::size_t place = 0; place < scanned && next < job.m_lstScanFile.size(); ++place) {
        if (std::find(job.blank_pages_left_out.begin(), job.blank_pages_left_out.end(), place) ==
            job.blank_pages_left_out.end()) {
            stack[place] = job.m_lstScanFile[next++];
        }
    }
    return stack;
}

void PutPagesInReadingOrder(JobFields& job, std::int32_t odd_page_count) {
    const std::int32_t odd_pages = odd_page_count;
    if (odd_pages <= 0) {
        return;
    }
    platform::DebugOutput("nEvenIndex = " +
                          std::to_string(static_cast<std::int64_t>(job.m_lstScanFile.size()) - 1));
    if (job.blank_pages_left_out.empty()) {
        job.m_lstScanFile = ReorderTwoSided(job.m_lstScanFile, odd_pages);
        return;
    }
    // The blank pages keep their places in the stack, so that each back
    // still follows its front.
    std::vector<std::string> ordered = ReorderTwoSided(StackInScanOrder(job), odd_pages);
    ordered.erase(std::remove(ordered.begin(), ordered.end(), std::string()), ordered.end());
    job.m_lstScanFile = std::move(ordered);
}

std::int32_t CreateOfdFromJpg(JobFields& job, std::int32_t odd_page_count) {
    platform::DebugOutput("-------CreateOfdFromJpg------------start");
    // The same reading order as the PDF of the same job.
    PutPagesInReadingOrder(job, odd_page_count);
    std::vector<std::int32_t> widths;
    std::vector<std::int32_t> heights;
    for (const std::string& page : job.m_lstScanFile) {
        const bool sideways = job.pages_turned_sideways.contains(page);
        widths.push_back(sideways ? job.m_nImageHeight : job.m_nImageWidth);
        heights.push_back(sideways ? job.m_nImageWidth : job.m_nImageHeight);
    }
    std::string output;
    NoteDocumentForNaming(job);
    if (platform::IsDirectory(job.save_folder) &&
        GetFilePathForZiviVuro(job, odd_page_count, platform::CurrentLocalTime(), &output) != 1) {
        output.clear();
    }
    std::vector<const RecognizedPage*> texts;
    if (!job.page_text.empty()) {
        for (const std::string& page : job.m_lstScanFile) {
            const auto text = job.page_text.find(page);
            texts.push_back(text != job.page_text.end() ? &text->second : nullptr);
        }
    }
    int saved = 0;
    {
        COfdWriter writer;
        const platform::Publication publication{NextFreeName(job, odd_page_count), false};
        saved = output.empty()
                    ? 0
                    : writer.SaveAsOfd(job.m_lstScanFile, widths, heights, job.m_nResolution,
                                       output, publication, &output, texts);
    }
    const std::int32_t result = FinishDocument(job, saved != 0 ? 0 : -1, output);
    platform::DebugOutput("-------CreateOfdFromJpg------------end");
    return result;
}

// The page goes through a temporary JPEG, because the writer takes image files. target.path is the
// wanted name on entry and receives the name actually taken.
std::int32_t SaveOfdPage(const PageStream* stream, PageTarget& target, std::int32_t width,
                         std::int32_t height, std::int32_t dpi, const RecognizedPage* text) {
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
                                 &target.path,
                                 text != nullptr ? std::vector<const RecognizedPage*>{text}
                                                 : std::vector<const RecognizedPage*>{});
    }
    // SaveAsOfd leaves its images alone, so the JPEG is removed here, whether or not the document
    // was saved.
    platform::RemoveFile(jpeg);
    return saved != 0 ? 0 : -1;
}

// ParseAbandonedPage reads this format back, so the two must change together. Process 4711, index
// 3 and a count of 5 give "Jpg-4711-000003-5-". With 64-bit numbers the longest result has 58
// characters and fits the buffer.
std::string DocumentPagePrefix(std::size_t index, std::int32_t odd_page_count) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "Jpg-%ld-%06zu-%d-", static_cast<long>(::getpid()), index,
                  static_cast<int>(odd_page_count));
    return prefix;
}

std::vector<std::string> KeepPagesAsJpg(JobFields& job) {
    std::vector<std::string> kept;
    for (const KeptPage& page : KeepPagesInSaveFolder(job, job.m_lstScanFile)) {
        kept.push_back(page.now);
    }
    job.m_lstScanFile = kept;
    return kept;
}

namespace {

// A page's name without the "Claimed-<pid>-" of the job moving it; that
// job's process in `claimer` (0 when there is none).
std::string WithoutClaim(const std::string& name, long* claimer) {
    int consumed = 0;
    *claimer = 0;
    // %n is not counted in the result and is reached only after the closing dash matched.
    // "Claimed-12" thus returns 1 with `consumed` still 0 and is no claim, while "Claimed-12-"
    // sets it to 11.
    if (std::sscanf(name.c_str(), "Claimed-%ld-%n", claimer, &consumed) == 1 && consumed > 0) {
        return name.substr(static_cast<std::size_t>(consumed));
    }
    *claimer = 0;
    return name;
}

}  // namespace

std::string NameToKeepInPlace(const std::string& page) {
    // Without a slash rfind gives npos, and adding 1 wraps to 0: the whole text is then the name.
    const std::size_t slash = page.rfind('/') + 1;
    long claimer = 0;
    std::string name = WithoutClaim(page.substr(slash), &claimer);
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".jpg") != 0) {
        name += ".jpg";
    }
    return page.substr(0, slash) + name;
}

namespace {

// Whether the temporary page holds a TIFF (a compact document's
// black-and-white page) rather than a JPEG.
bool HoldsTiff(const std::string& page) {
    char magic[4] = {};
    std::FILE* file = std::fopen(page.c_str(), "rbe");
    if (file == nullptr) {
        return false;
    }
    const bool read = std::fread(magic, 1, sizeof magic, file) == sizeof magic;
    std::fclose(file);
    return read && (std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0);
}

}  // namespace

std::vector<KeptPage> KeepPagesInSaveFolder(const JobFields& job,
                                            const std::vector<std::string>& pages) {
    // Sorting the names gives the order of `pages` (the reading order).
    JobFields jpg_naming = JpgPageNaming(job);
    JobFields tif_naming = jpg_naming;
    tif_naming.m_nFileType = kSaveTif;
    std::vector<KeptPage> kept;
    for (const std::string& page : pages) {
        std::string target;
        std::string published;
        JobFields& naming = HoldsTiff(page) ? tif_naming : jpg_naming;
        if (GetFilePathForZiviVuro(naming, 0, platform::CurrentLocalTime(), &target) == 1 &&
            platform::MoveToNewFile(page, target, {NextFreeName(naming, 0), false}, &published)) {
            platform::DebugOutput("page kept as " + published);
            kept.push_back({page, published});
            continue;
        }
        // Where it is, under a name a viewer opens (and, for a claimed page,
        // the name by which a later job finds it again).
        std::string stays = NameToKeepInPlace(page);
        if (stays != page &&
            ::renameat2(AT_FDCWD, page.c_str(), AT_FDCWD, stays.c_str(), RENAME_NOREPLACE) != 0) {
            stays = page;
        }
        // The document's pages were written without a flush; a kept one is
        // the user's now, and must survive a power cut.
        platform::FlushToDisk(stays);
        platform::DebugOutput("page kept at " + stays);
        kept.push_back({page, stays});
    }
    return kept;
}

namespace {

// A page of a document job in a private folder, as RecoverAbandonedPages
// finds it: "Jpg-<pid>-<index>-<odd>-XXXXXX" (".jpg" once it was kept), or
// "Claimed-<claimer>-" and that name while a later job moves it.
struct AbandonedPage {
    long job = 0;      // the process of the job that scanned it
    long claimer = 0;  // the process that claimed it; 0: none
    std::size_t index = 0;
    int odd = 0;
    std::string plain;  // its name without a claim
};

std::optional<AbandonedPage> ParseAbandonedPage(const std::string& entry) {
    AbandonedPage page;
    page.plain = WithoutClaim(entry, &page.claimer);
    int consumed = 0;
    // As in WithoutClaim, `consumed` stays 0 unless the last dash matched. It then marks where the
    // suffix starts: "Jpg-4711-000003-5-a1B2c3" has 24 characters, 18 of them consumed, which
    // leaves the 6 required; a kept page has 10 with ".jpg".
    if (std::sscanf(page.plain.c_str(), "Jpg-%ld-%zu-%d-%n", &page.job, &page.index, &page.odd,
                    &consumed) != 3 ||
        consumed == 0 || page.job <= 0) {
        return std::nullopt;
    }
    const std::size_t rest = page.plain.size() - static_cast<std::size_t>(consumed);
    if (rest != 6 && !(rest == 10 && page.plain.compare(page.plain.size() - 4, 4, ".jpg") == 0)) {
        return std::nullopt;
    }
    return page;
}

// True when no process `pid` runs any more.
bool HasEnded(long pid) {
    // Signal 0 delivers nothing and just tests for the process. ESRCH alone counts as ended: a
    // refusal for lack of permission means that the process exists. Numbers of 0 or less are ruled
    // out first, because kill takes them as process groups.
    return pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
           errno == ESRCH;
}

}  // namespace

// Collects the pages of ended processes from the private folders, claims each by renaming it, then
// orders and keeps them job by job. The claim carries this process's number, so if it dies
// halfway, a later run sees an ended claimer and takes the page over.
std::vector<KeptPage> RecoverAbandonedPages(const JobFields& job) {
    struct Page {
        std::size_t index;
        std::string was;      // where an earlier message may have named it
        std::string claimed;  // where it is while this job moves it
    };
    struct Job {
        std::int32_t odd_page_count = 0;
        std::vector<Page> pages;
    };
    // Each killed job's pages, to be put in reading order.
    std::map<long, Job> jobs;
    const std::string claim = "Claimed-" + std::to_string(::getpid()) + "-";
    for (const std::string& folder : platform::ExistingPrivateFolders()) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            continue;
        }
        // Names are gathered before any are acted on, because the renames below add entries to the
        // folder that readdir might return in the same pass.
        std::vector<std::pair<std::string, AbandonedPage>> found;  // by entry name
        while (const dirent* entry = ::readdir(dir)) {
            auto page = ParseAbandonedPage(entry->d_name);
            // Not a page, or its job (or the job moving it) may still run.
            if (page && (page->claimer != 0 ? HasEnded(page->claimer) : HasEnded(page->job))) {
                found.emplace_back(entry->d_name, *page);
            }
        }
        ::closedir(dir);
        for (const auto& [entry, page] : found) {
            const std::string path = folder + entry;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
            if (st.st_size == 0) {
                platform::RemoveFile(path);  // a name reserved for a page never written
                continue;
            }
            // Claimed by renaming: of two jobs that find it, one moves it.
            const std::string claimed = folder + claim + page.plain;
            if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, claimed.c_str(), RENAME_NOREPLACE) !=
                0) {
                continue;
            }
            Job& owner = jobs[page.job];
            owner.odd_page_count = std::max(owner.odd_page_count, page.odd);
            owner.pages.push_back({page.index, folder + page.plain, claimed});
        }
    }
    std::vector<KeptPage> recovered;
    for (auto& [pid, owner] : jobs) {
        // The index is the page's place in the stack: pages left out as
        // blank, or never written, leave their places empty.
        std::vector<std::pair<std::size_t, std::string>> was;
        std::vector<std::pair<std::size_t, std::string>> claimed;
        for (const Page& page : owner.pages) {
            was.emplace_back(page.index, page.was);
            claimed.emplace_back(page.index, page.claimed);
        }
        // Both lists have the same places and count, so they are reordered alike, and entry i of
        // was_ordered is the old name of kept[i].
        const std::vector<std::string> was_ordered =
            ReorderTwoSidedByPlace(was, 0, owner.odd_page_count);
        const auto kept =
            KeepPagesInSaveFolder(job, ReorderTwoSidedByPlace(claimed, 0, owner.odd_page_count));
        for (std::size_t i = 0; i < kept.size(); ++i) {
            recovered.push_back({was_ordered[i], kept[i].now});
        }
    }
    return recovered;
}

DocumentBuilder DocumentBuilderFor(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::kPdf:
            return CreatePdfFromJpg;
        case DocumentKind::kOfd:
            return CreateOfdFromJpg;
        case DocumentKind::kNone:
            break;
    }
    return nullptr;
}

OnePageDocument OnePageDocumentFor(DocumentKind kind) {
    return kind == DocumentKind::kOfd ? SaveOfdPage : nullptr;
}

}  // namespace brelvin
