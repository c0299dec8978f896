// Building the multi-page document at the end of a job, and what happens to
// the pages when it cannot be built.
#include "output/document_builders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/brelvin_app.h"
#include "output/jpeg_writer.h"
#include "page_fixture.h"
#include "test_support.h"

namespace brelvin {
namespace {

namespace fs = std::filesystem;

class DocumentBuilders : public testing::Test {
protected:
    DocumentBuilders() : app_(nullptr) {
        test::MakeDirs(dir_ / "scans");
        test::MakeDirs(dir_ / "tmp");
        app_.m_szSavePath = dir_ / "scans";
        app_.m_nFileType = kSavePdf;
        app_.m_MutilePage = 1;
        app_.m_nImageWidth = 40;
        app_.m_nImageHeight = 30;
        app_.m_nResolution = 75;
        const auto bytes = test::MakePage(40, 30, 2, 75);
        EXPECT_TRUE(EncodeJpeg(test::ParseOrDie(bytes), 75, JpegComponents::kThree, &jpeg_));
    }

    void AddPages(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string path = dir_ / ("tmp/Jpg" + std::to_string(i));
            test::WriteFile(path, jpeg_);
            app_.m_lstScanFile.push_back(path);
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
    CBrelvinApp app_;
    std::string jpeg_;
};

TEST_F(DocumentBuilders, BuiltDocumentReplacesThePages) {
    AddPages(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreatePdfFromJpg(app_), 0);
    testing::internal::GetCapturedStderr();
    const auto pdfs = SavedWith(".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(app_.m_lstScanFile, pdfs);
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(DocumentBuilders, ThePage1001IsRefusedAndEveryPageIsKept) {
    AddPages(1001);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreatePdfFromJpg(app_), -1);
    const auto lines = test::Lines(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(test::ContainsInOrder(lines, {"---------PDF_AddJpeg----error"}));
    EXPECT_TRUE(SavedWith(".pdf").empty());
    // Every page still exists, in the save folder or where it was.
    ASSERT_EQ(app_.m_lstScanFile.size(), 1001u);
    for (const auto& page : app_.m_lstScanFile) {
        EXPECT_EQ(test::ReadFile(page), jpeg_) << page;
    }
    EXPECT_FALSE(SavedWith(".jpg").empty());
}

TEST_F(DocumentBuilders, MissingSaveFolderLeavesThePagesWhereTheyAre) {
    AddPages(2);
    fs::remove_all(dir_ / "scans");
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreatePdfFromJpg(app_), -1);
    const auto lines = test::Lines(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(test::ContainsInOrder(lines, {"---------PDF_ToFile----error",
                                              "page kept at " + dir_ / "tmp/Jpg0",
                                              "page kept at " + dir_ / "tmp/Jpg1"}));
    EXPECT_EQ(app_.m_lstScanFile,
              (std::vector<std::string>{dir_ / "tmp/Jpg0", dir_ / "tmp/Jpg1"}));
}

}  // namespace
}  // namespace brelvin
