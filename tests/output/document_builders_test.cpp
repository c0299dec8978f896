// Building the multi-page document at the end of a job, and what happens to
// the pages when it cannot be built.
#include "output/document_builders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "imaging/jpeg_writer.h"
#include "output/tiff_writer.h"
#include "page_fixture.h"
#include "platform/local_time.h"
#include "platform/temp_directory.h"
#include "test_support.h"

namespace brelvin {
namespace {

namespace fs = std::filesystem;

class DocumentBuilders : public testing::Test {
  protected:
    DocumentBuilders() {
        test::MakeDirs(dir_ / "scans");
        test::MakeDirs(dir_ / "tmp");
        job_.save_folder = dir_ / "scans";
        job_.m_nFileType = kSavePdf;
        job_.multi_page = 1;
        job_.m_nImageWidth = 40;
        job_.m_nImageHeight = 30;
        job_.m_nResolution = 75;
        const auto bytes = test::MakePage(40, 30, 2, 75);
        EXPECT_TRUE(EncodeJpeg(test::ParseOrDie(bytes), 75, JpegComponents::kThree, &jpeg_));
    }

    void AddPages(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string path = dir_ / ("tmp/Jpg" + std::to_string(i));
            test::WriteFile(path, jpeg_);
            job_.m_lstScanFile.push_back(path);
        }
    }

    std::vector<std::string> SavedWith(const std::string& extension) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / "scans")) {
            if (entry.path().extension() == extension) {
                names.push_back(entry.path().string());
            }
        }
        return names;
    }

    test::TempDir dir_;
    JobFields job_;
    std::int32_t odd_page_count_ = 0;
    std::string jpeg_;
};

TEST_F(DocumentBuilders, BuiltDocumentReplacesThePages) {
    AddPages(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreatePdfFromJpg(job_, odd_page_count_), 0);
    testing::internal::GetCapturedStderr();
    const auto pdfs = SavedWith(".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(job_.m_lstScanFile, pdfs);
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(DocumentBuilders, ThePage1001IsRefusedAndEveryPageIsKept) {
    AddPages(1001);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreatePdfFromJpg(job_, odd_page_count_), -1);
    const auto lines = test::Lines(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(test::ContainsInOrder(lines, {"---------PDF_AddJpeg----error"}));
    EXPECT_TRUE(SavedWith(".pdf").empty());
    // Every page still exists, in the save folder or where it was.
    ASSERT_EQ(job_.m_lstScanFile.size(), 1001u);
    for (const auto& page : job_.m_lstScanFile) {
        EXPECT_EQ(test::ReadFile(page), jpeg_) << page;
    }
    EXPECT_FALSE(SavedWith(".jpg").empty());
}

TEST_F(DocumentBuilders, MissingSaveFolderLeavesThePagesWhereTheyAre) {
    AddPages(2);
    fs::remove_all(dir_ / "scans");
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreatePdfFromJpg(job_, odd_page_count_), -1);
    const auto lines = test::Lines(testing::internal::GetCapturedStderr());
    // Kept as JPG files where they were, so that a viewer opens them.
    EXPECT_TRUE(test::ContainsInOrder(
        lines, {"---------PDF_ToFile----error", "page kept at " + dir_ / "tmp/Jpg0.jpg",
                "page kept at " + dir_ / "tmp/Jpg1.jpg"}));
    EXPECT_EQ(job_.m_lstScanFile,
              (std::vector<std::string>{dir_ / "tmp/Jpg0.jpg", dir_ / "tmp/Jpg1.jpg"}));
    EXPECT_FALSE(fs::exists(dir_ / "tmp/Jpg0"));
}

// A compact document's black-and-white page is a TIFF: when the document
// cannot be made, it is kept under a name that says so, beside the JPEGs.
TEST_F(DocumentBuilders, AKeptGroup4PageIsNamedAsATiff) {
    AddPages(1);
    const auto bw = test::MakePage(40, 30, 0, 75);
    const auto g4 = EncodeG4Tiff(test::ParseOrDie(bw));
    ASSERT_TRUE(g4.has_value());
    const std::string tiff_page = dir_ / "tmp/Jpg-g4";
    test::WriteFile(tiff_page, g4->bytes);
    job_.m_lstScanFile.push_back(tiff_page);
    job_.page_images[tiff_page] = {PdfPageImage::Kind::kGroup4, g4->strip_offset, g4->strip_length};
    testing::internal::CaptureStderr();
    const auto kept = KeepPagesAsJpg(job_);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(fs::path(kept[0]).extension(), ".jpg");
    EXPECT_EQ(fs::path(kept[1]).extension(), ".tif");
    EXPECT_EQ(test::ReadFile(kept[1]), g4->bytes);
}

// Pages kept after a failed two-sided document, on the model whose
// two-sided JPG pages take two-sided numbers: they are already in reading
// order, so they are named one after another (more than 999 of them too),
// and names of other jobs' files stay as they are.
TEST_F(DocumentBuilders, KeptPagesSortByNameIntoReadingOrder) {
    job_.flags.kl7743 = true;
    job_.m_nScanSource = 2;
    constexpr int kSheets = 600;
    for (int i = 0; i < 2 * kSheets; ++i) {
        // Fronts 1..600, then the backs, last sheet first.
        const std::string text = i < kSheets ? "front " + std::to_string(i + 1)
                                             : "back " + std::to_string(2 * kSheets - i);
        const std::string path = dir_ / ("tmp/Jpg" + std::to_string(i));
        test::WriteFile(path, text);
        job_.m_lstScanFile.push_back(path);
    }
    odd_page_count_ = kSheets;
    const platform::LocalTime now = platform::CurrentLocalTime();
    char name[64];
    std::snprintf(name, sizeof name, "scans/img-%02d%02d%02d%02d%02d%02d-001.jpg", now.year % 100,
                  now.month, now.day, now.hour, now.minute, now.second);
    const std::string taken = dir_ / name;  // the first name of this second
    test::WriteFile(taken, "another job's page");
    testing::internal::CaptureStderr();
    PutPagesInReadingOrder(job_, odd_page_count_);
    const auto kept = KeepPagesAsJpg(job_);
    testing::internal::GetCapturedStderr();

    auto names = SavedWith(".jpg");
    std::sort(names.begin(), names.end());
    names.erase(std::find(names.begin(), names.end(), taken));
    ASSERT_EQ(names.size(), 2u * kSheets);
    EXPECT_EQ(names, kept);
    for (int sheet = 1; sheet <= kSheets; ++sheet) {
        const auto front = static_cast<std::size_t>(2 * sheet - 2);
        EXPECT_EQ(test::ReadFile(names[front]), "front " + std::to_string(sheet));
        EXPECT_EQ(test::ReadFile(names[front + 1]), "back " + std::to_string(sheet));
    }
    EXPECT_EQ(test::ReadFile(taken), "another job's page");
}

// The pid of a process that has ended: pages named with it belong to a job
// that no longer runs.
std::string EndedPid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return std::to_string(child);
}

std::vector<std::string> Now(const std::vector<KeptPage>& pages) {
    std::vector<std::string> now;
    for (const auto& page : pages) {
        now.push_back(page.now);
    }
    return now;
}

// A document job that was killed left its pages in the temporary folder;
// the next job brings them to its folder in reading order. Pages of a job
// that may still run stay; names reserved for pages never written go.
TEST_F(DocumentBuilders, PagesOfAKilledJobAreBroughtBackInReadingOrder) {
    test::ScopedEnv tmpdir("TMPDIR", dir_ / "t");
    test::MakeDirs(dir_ / "t");
    std::string temp;
    ASSERT_TRUE(platform::PrivateTempDirectory(&temp));
    const std::string dead = EndedPid();
    // Scanned F1 F2, the turnover after two, then B2 B1.
    test::WriteFile(temp + "Jpg-" + dead + "-000000-0-aaaaaa", "F1");
    test::WriteFile(temp + "Jpg-" + dead + "-000001-0-bbbbbb", "F2");
    test::WriteFile(temp + "Jpg-" + dead + "-000002-2-cccccc", "B2");
    test::WriteFile(temp + "Jpg-" + dead + "-000003-2-dddddd", "B1");
    test::WriteFile(temp + "Jpg-" + dead + "-000004-2-eeeeee", "");
    const std::string running = temp + "Jpg-" + std::to_string(::getppid()) + "-000000-0-ffffff";
    test::WriteFile(running, "a page of a job that may still run");

    testing::internal::CaptureStderr();
    const auto recovered = RecoverAbandonedPages(job_);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(recovered.size(), 4u);
    std::vector<std::string> order;
    for (const auto& page : recovered) {
        EXPECT_EQ(fs::path(page.now).parent_path(), fs::path(dir_ / "scans"));
        order.push_back(test::ReadFile(page.now));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"F1", "B1", "F2", "B2"}));
    EXPECT_EQ(recovered[1].was, temp + "Jpg-" + dead + "-000003-2-dddddd");
    const auto now = Now(recovered);
    EXPECT_TRUE(std::is_sorted(now.begin(), now.end()));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp), fs::directory_iterator()), 1);
}

// A page may wait in any private folder a job could use: the usual one, the
// session's runtime folder, the cache. Pages kept after a failed document
// are JPG files there; a page claimed by a job that then died is claimed
// again. Each comes back, and the result says where it was.
TEST_F(DocumentBuilders, PagesInEveryPrivateFolderAreBroughtBack) {
    test::MakeDirs(dir_ / "t");
    test::MakeDirs(dir_ / "run");
    test::MakeDirs(dir_ / "cache");
    ::chmod((dir_ / "run").c_str(), 0700);
    ::chmod((dir_ / "cache").c_str(), 0700);
    test::ScopedEnv tmpdir("TMPDIR", dir_ / "t");
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", dir_ / "run");
    test::ScopedEnv cache("XDG_CACHE_HOME", dir_ / "cache");
    const std::vector<std::string> folders = {dir_ / ("t/brelvin-" + std::to_string(::getuid())),
                                              dir_ / "run/brelvin", dir_ / "cache/brelvin",
                                              dir_ / "cache/brelvin/tmp"};
    for (const auto& folder : folders) {
        test::MakeDirs(folder);
        ::chmod(folder.c_str(), 0700);
    }
    const std::string dead = EndedPid();
    const std::string kept = folders[0] + "/Jpg-" + dead + "-000000-0-aaaaaa.jpg";
    test::WriteFile(kept, "kept after a failed document");
    test::WriteFile(folders[1] + "/Jpg-" + EndedPid() + "-000000-0-bbbbbb",
                    "in the runtime folder");
    test::WriteFile(folders[3] + "/Jpg-" + EndedPid() + "-000000-0-cccccc", "in the cache");
    test::WriteFile(
        folders[0] + "/Claimed-" + EndedPid() + "-Jpg-" + EndedPid() + "-000000-0-dddddd",
        "claimed by a job that died");

    testing::internal::CaptureStderr();
    const auto recovered = RecoverAbandonedPages(job_);
    testing::internal::GetCapturedStderr();
    std::vector<std::string> texts;
    for (const auto& page : recovered) {
        EXPECT_EQ(fs::path(page.now).parent_path(), fs::path(dir_ / "scans"));
        texts.push_back(test::ReadFile(page.now));
        if (texts.back() == "kept after a failed document") {
            EXPECT_EQ(page.was, kept);
        }
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts,
              (std::vector<std::string>{"claimed by a job that died", "in the cache",
                                        "in the runtime folder", "kept after a failed document"}));
    for (const auto& folder : {folders[0], folders[1], folders[3]}) {
        EXPECT_TRUE(fs::is_empty(folder)) << folder;
    }
}

// Two jobs that start at once find the same pages of a killed job: each
// page is moved by one of them, once, and each lists only pages it moved.
TEST_F(DocumentBuilders, TwoJobsRecoveringTogetherMoveEachPageOnce) {
    test::ScopedEnv tmpdir("TMPDIR", dir_ / "t");
    test::MakeDirs(dir_ / "t");
    std::string temp;
    ASSERT_TRUE(platform::PrivateTempDirectory(&temp));
    const std::string dead = EndedPid();
    constexpr int kPages = 30;
    for (int i = 0; i < kPages; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Jpg-%s-%06d-0-abc%03d", dead.c_str(), i, i);
        test::WriteFile(temp + name, "page " + std::to_string(i));
    }
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> jobs;
    for (int j = 0; j < 2; ++j) {
        const pid_t job = ::fork();
        if (job == 0) {
            ::close(start[1]);
            char go = 0;
            static_cast<void>(::read(start[0], &go, 1));
            std::string listed;
            for (const auto& page : RecoverAbandonedPages(job_)) {
                listed += page.now + "\n";
            }
            test::WriteFile(dir_ / ("listed-" + std::to_string(j)), listed);
            ::_exit(0);
        }
        jobs.push_back(job);
    }
    ::close(start[0]);
    ::close(start[1]);  // both start now
    for (const pid_t job : jobs) {
        int status = 0;
        ASSERT_EQ(::waitpid(job, &status, 0), job);
    }
    std::vector<std::string> listed = test::Lines(test::ReadFile(dir_ / "listed-0"));
    for (const auto& line : test::Lines(test::ReadFile(dir_ / "listed-1"))) {
        listed.push_back(line);
    }
    std::vector<std::string> texts;
    for (const auto& page : listed) {
        ASSERT_TRUE(fs::exists(page)) << page;
        texts.push_back(test::ReadFile(page));
    }
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(kPages));
    EXPECT_EQ(SavedWith(".jpg").size(), static_cast<std::size_t>(kPages));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
}  // namespace brelvin
