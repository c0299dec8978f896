#include "output/split_documents.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "output/stack_split.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"

namespace brelvin {

std::int32_t BuildDocumentsOfStack(JobFields& job, std::int32_t odd_page_count,
                                   DocumentBuilder build, KeptPages& kept) {
    std::vector<StackPlace> places;
    for (std::string& page : ReorderTwoSided(StackInScanOrder(job), odd_page_count)) {
        const auto mark = job.page_marks.find(page);
        places.push_back(
            {std::move(page), mark != job.page_marks.end() ? mark->second : PageMark{}});
    }
    // A sheet is both its sides when both were scanned: a manual two-sided
    // stack in reading order, or the feeder's two sides in scan order.
    const std::size_t sides = odd_page_count > 0 || job.m_nScanSource == 2 ? 2 : 1;
    const SplitStack split = SplitAtSeparators(places, sides, job.split.at);
    for (const std::string& page : split.separator_pages) {
        platform::RemoveFile(page);
    }
    platform::DebugOutput("stack split into " + std::to_string(split.documents.size()) +
                          " document(s) at " + std::to_string(split.separator_pages.size()) +
                          " separator page(s)");

    std::map<std::string, RecognizedPage> texts = std::move(job.page_text);
    std::set<std::string> sideways = std::move(job.pages_turned_sideways);
    std::map<std::string, PdfPageImage> images = std::move(job.page_images);
    job.page_text.clear();
    job.pages_turned_sideways.clear();
    job.page_images.clear();
    job.page_marks.clear();
    // Each part starts from the job's fields without its pages; the blank
    // pages left out stay the job's, for its report.
    job.m_lstScanFile.clear();
    std::vector<std::string> documents;
    std::int32_t result = 0;
    for (const StackDocument& document : split.documents) {
        JobFields part = job;
        part.m_lstScanFile = document.pages;
        part.blank_pages_left_out.clear();
        part.name_fields.code = document.code;
        for (const std::string& page : document.pages) {
            if (auto text = texts.extract(page)) {
                part.page_text.insert(std::move(text));
            }
            if (sideways.contains(page)) {
                part.pages_turned_sideways.insert(page);
            }
            if (auto image = images.extract(page)) {
                part.page_images.insert(std::move(image));
            }
        }
        // The pages are in reading order already.
        if (build(part, 0) == 0) {
            documents.push_back(part.m_lstScanFile.front());
        } else {
            result = -1;
            for (const std::string& page : part.m_lstScanFile) {
                kept.Add(page);
            }
        }
    }
    job.m_lstScanFile = std::move(documents);
    return result;
}

}  // namespace brelvin
