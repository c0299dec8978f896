// The documents of a split stack: built one by one from the stack in
// reading order, each with its own pages, text and code; the separator
// sheets' temporary pages removed; and a document that cannot be built
// keeps its pages while the others are still made.
#include "output/split_documents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace brelvin {
namespace {

namespace fs = std::filesystem;

// What the builder was given, one entry a document, and which document
// fails (by its first page).
struct Built {
    std::vector<std::string> pages;
    std::string code;
    std::size_t texts = 0;
};
std::vector<Built>& BuiltDocuments() {
    static std::vector<Built> built;
    return built;
}
std::string& FailingFirstPage() {
    static std::string page;
    return page;
}

std::int32_t RecordingBuilder(JobFields& job, std::int32_t odd_page_count) {
    EXPECT_EQ(odd_page_count, 0);  // the pages come in reading order
    EXPECT_TRUE(job.blank_pages_left_out.empty());
    BuiltDocuments().push_back({job.m_lstScanFile, job.name_fields.code, job.page_text.size()});
    if (job.m_lstScanFile.front() == FailingFirstPage()) {
        return -1;  // its pages stay where they are
    }
    job.m_lstScanFile.assign(1, "document-" + std::to_string(BuiltDocuments().size()) + ".pdf");
    return 0;
}

class SplitDocuments : public ::testing::Test {
  protected:
    SplitDocuments() {
        BuiltDocuments().clear();
        FailingFirstPage().clear();
    }
    // Temporary pages "0" .. "count-1" that exist on disk.
    void AddPages(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string page = folder_ / std::to_string(i);
            test::WriteFile(page, "jpeg");
            job_.m_lstScanFile.push_back(page);
        }
    }
    std::string Page(int i) const { return folder_ / std::to_string(i); }

    test::TempDir folder_;
    JobFields job_;
    KeptPages kept_;
};

TEST_F(SplitDocuments, EachPartIsBuiltOnItsOwnAndTheSeparatorsGo) {
    // Two-sided by hand: fronts 0 1 2, backs 3 4 5 (the last sheet's first).
    // Reading order 0 5 | 1 4 | 2 3; sheet 2 (1, 4) is the separator,
    // coded on its back.
    AddPages(6);
    job_.split = {SplitChoice::At::kCodedSheet, ""};
    job_.page_marks[Page(4)] = {SideMark::kCoded, "INV-7"};
    job_.page_text[Page(2)] = RecognizedPage{};
    job_.page_text[Page(0)] = RecognizedPage{};
    ASSERT_EQ(BuildDocumentsOfStack(job_, 3, RecordingBuilder, kept_), 0);
    ASSERT_EQ(BuiltDocuments().size(), 2u);
    EXPECT_EQ(BuiltDocuments()[0].pages, (std::vector<std::string>{Page(0), Page(5)}));
    EXPECT_EQ(BuiltDocuments()[0].code, "");
    EXPECT_EQ(BuiltDocuments()[0].texts, 1u);
    EXPECT_EQ(BuiltDocuments()[1].pages, (std::vector<std::string>{Page(2), Page(3)}));
    EXPECT_EQ(BuiltDocuments()[1].code, "INV-7");
    EXPECT_EQ(BuiltDocuments()[1].texts, 1u);
    EXPECT_EQ(job_.m_lstScanFile, (std::vector<std::string>{"document-1.pdf", "document-2.pdf"}));
    EXPECT_FALSE(fs::exists(Page(1)));
    EXPECT_FALSE(fs::exists(Page(4)));
    EXPECT_TRUE(job_.page_marks.empty());
    EXPECT_TRUE(kept_.empty());
}

TEST_F(SplitDocuments, ADocumentThatCannotBeBuiltKeepsItsPagesAndTheOthersAreMade) {
    // One-sided, a blank sheet left out between the parts (place 2), and a
    // blank separator kept as a marked page (place 5).
    AddPages(6);
    job_.blank_pages_left_out = {2};
    job_.split = {SplitChoice::At::kBlankSheet, ""};
    job_.page_marks[Page(4)] = {SideMark::kBlank, ""};
    // By place: 0 1 | 3 4 | 6. The file list holds places 0 1 3 4 5 6 as
    // pages "0" .. "5", so the documents are "0" "1", "2" "3" and "5".
    FailingFirstPage() = Page(2);
    ASSERT_EQ(BuildDocumentsOfStack(job_, 0, RecordingBuilder, kept_), -1);
    ASSERT_EQ(BuiltDocuments().size(), 3u);
    EXPECT_EQ(BuiltDocuments()[0].pages, (std::vector<std::string>{Page(0), Page(1)}));
    EXPECT_EQ(BuiltDocuments()[1].pages, (std::vector<std::string>{Page(2), Page(3)}));
    EXPECT_EQ(BuiltDocuments()[2].pages, (std::vector<std::string>{Page(5)}));
    EXPECT_EQ(job_.m_lstScanFile, (std::vector<std::string>{"document-1.pdf", "document-3.pdf"}));
    const std::string where = kept_.Text(nullptr);
    EXPECT_NE(where.find(Page(2)), std::string::npos) << where;
    EXPECT_NE(where.find(Page(3)), std::string::npos) << where;
    EXPECT_TRUE(fs::exists(Page(2)));
    EXPECT_FALSE(fs::exists(Page(4)));
}

}  // namespace
}  // namespace brelvin
