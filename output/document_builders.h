// The multi-page documents built at the end of a PDF or OFD job from the
// temporary JPEG pages, what happens to those pages when no document can be
// built, and the one-page OFD documents of OFD jobs that are not multi-page.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output/job_fields.h"
#include "output/page_format.h"
#include "output/save_scan_image.h"

namespace brelvin {

class PageStream;

// Builds the job's one document from its temporary JPEG pages when the job
// ends; `odd_page_count` is the pages scanned before a turnover.
using DocumentBuilder = std::int32_t (*)(JobFields& job, std::int32_t odd_page_count);

// One page as a document of its own, for a job that is not multi-page and
// whose format has no page writer; `width` x `height` pixels at `dpi`,
// with the page's words when recognised (else null).
using OnePageDocument = std::int32_t (*)(const PageStream* stream, PageTarget& target,
                                         std::int32_t width, std::int32_t height, std::int32_t dpi,
                                         const RecognizedPage* text);

// The builder of a kind of document (CreatePdfFromJpg, CreateOfdFromJpg),
// and the maker of a one-page document where the format has no page writer
// (SaveOfdPage); null for none.
[[nodiscard]] DocumentBuilder DocumentBuilderFor(DocumentKind kind);
[[nodiscard]] OnePageDocument OnePageDocumentFor(DocumentKind kind);

// 0 when the document was written (the job's file list then holds only its
// path), -1 when not (the pages are kept, see KeepPagesAsJpg).
// `odd_page_count`: the pages scanned before the stack was turned over.
[[nodiscard]] std::int32_t CreatePdfFromJpg(JobFields& job, std::int32_t odd_page_count);
[[nodiscard]] std::int32_t CreateOfdFromJpg(JobFields& job, std::int32_t odd_page_count);

// The stack as scanned, one entry a place (0 first): a page's temporary
// file, or empty where a blank page was left out.
std::vector<std::string> StackInScanOrder(const JobFields& job);

// Puts the job's list of pages into reading order (ReorderTwoSided with the
// pages scanned before the turnover), with its debug line; both documents
// do this before they are built.
void PutPagesInReadingOrder(JobFields& job, std::int32_t odd_page_count);

// Puts the pages of a manual two-sided scan into reading order: the first
// `odd_page_count` entries are the fronts in scan order, the rest the backs,
// scanned last sheet first. F1 F2 F3 B3 B2 B1 becomes F1 B1 F2 B2 F3 B3.
// Without a turnover (0) the order stays.
std::vector<std::string> ReorderTwoSided(const std::vector<std::string>& pages,
                                         std::int32_t odd_page_count);

// ReorderTwoSided for pages known by their place in the stack as scanned
// (0 first), where some places hold no page (left out as blank): each back
// still follows its front. The stack has `pages_scanned` places, or as many
// as the last page's place needs.
std::vector<std::string> ReorderTwoSidedByPlace(
    const std::vector<std::pair<std::size_t, std::string>>& pages, std::size_t pages_scanned,
    std::int32_t odd_page_count);

// One page as a one-page OFD document at `path` (an OFD job that is not
// multi-page): the page is written as a temporary JPEG at the job's page
// size, as the pages of a multi-page document are, and removed again.
// 0 when the document was written, -1 when not (nothing is left at `path`).
// The document takes `target`'s name as a page file does. `text`: the
// page's words, when recognised.
[[nodiscard]] std::int32_t SaveOfdPage(const PageStream* stream, PageTarget& target,
                                       std::int32_t width, std::int32_t height, std::int32_t dpi,
                                       const RecognizedPage* text = nullptr);

// Ends a document build: on success deletes the temporary pages and leaves
// `output` as the job's only file; on failure keeps the pages
// (KeepPagesAsJpg). Returns `result`.
std::int32_t FinishDocument(JobFields& job, std::int32_t result, const std::string& output);

// The temporary JPEG pages are then the only copy of the scan: moves each
// into the save folder as a JPG file (KeepPagesInSaveFolder), or keeps it
// where it is. The file list then names where the pages are, and is
// returned.
std::vector<std::string> KeepPagesAsJpg(JobFields& job);

// A page that was kept: where it was, and where it is now.
struct KeptPage {
    std::string was;
    std::string now;
};

// Moves `pages` into the job's save folder as new JPG files named like the
// pages of a one-sided JPG job (img-<time>-NNN.jpg), in the order given, so
// that sorting by name gives that order; a file there is never replaced. A
// page that cannot be moved stays in its folder under NameToKeepInPlace.
// Says on the debug output where each page is, and returns that.
std::vector<KeptPage> KeepPagesInSaveFolder(const JobFields& job,
                                            const std::vector<std::string>& pages);

// The name a page keeps in the private folder when no save folder takes it:
// its own, without a claim ("Claimed-<pid>-"), ending in ".jpg" so that a
// viewer opens it and a later job still finds it.
std::string NameToKeepInPlace(const std::string& page);

// The temporary pages of a multi-page document are named
// "Jpg-<pid>-<index>-<odd>-XXXXXX" in the private temporary folder: the
// job's process, the page's place in scan order (six digits) and the pages
// scanned before a turnover when it was scanned. This is the prefix.
std::string DocumentPagePrefix(std::size_t index, std::int32_t odd_page_count);

// The pages of document jobs that ended before their document was made
// (their process no longer exists: killed, or a build that failed and kept
// them): found in every private folder (platform::ExistingPrivateFolders),
// each claimed by renaming it to "Claimed-<this pid>-<its name>" (so that of
// two jobs that find it, one moves it, and a claimer that dies leaves it to
// the next), then moved into `job`'s save folder as JPG page files, each
// ended job's pages in reading order. Returns where each page was and is.
std::vector<KeptPage> RecoverAbandonedPages(const JobFields& job);

}  // namespace brelvin
