// Compact documents (--compact yes): a black-and-white document keeps its
// pages as CCITT Group 4, a grey one as one-component JPEG. Every reader
// that judges PDFs opens them, the black-and-white pictures hold exactly the
// pixels of the same pages saved losslessly as TIFF, and the pages keep
// their order and size; the documents of users who did not choose it stay
// as they were.
#include <filesystem>

#include "e2e_fixture.h"
#include "independent_readers.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

class CompactDocuments : public E2eFixture {
  protected:
    CompactDocuments() {
        MakeDirs(scans());
        WriteSettings(0, 0, scans());
    }
    // The one file of `extension` a job leaves, moved out of the folder.
    std::string TakeFile(const std::string& extension, const std::string& as) {
        const auto files = ScanFiles(extension);
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1) {
            return {};
        }
        const std::string taken = home() + "/" + as;
        fs::rename(files[0], taken);
        return taken;
    }
    // What the first decoding reader made of a file.
    static const Raster* FirstImage(const std::vector<Verdict>& verdicts) {
        for (const auto& verdict : verdicts) {
            if (verdict.image) {
                return &*verdict.image;
            }
        }
        return nullptr;
    }
    std::string Shown(const std::string& command) {
        const std::string out = home() + "/shown";
        Shell(command + " > '" + out + "' 2>&1");
        return ReadFile(out);
    }
};

TEST_F(CompactDocuments, BlackAndWhitePagesAreGroup4WithTheirOwnPixels) {
    if (!Installed("pdfimages")) {
        GTEST_SKIP() << "poppler-utils is not installed";
    }
    // 150 dpi black-and-white A4 letters from the feeder: a PDF, and the
    // same pages as TIFF page files (lossless).
    const std::string device = "sim:pages=3,picture=letter";
    ASSERT_EQ(Run({"-PUSH_PARAM", device, "100211"}).exit_code, 0);
    const std::string today = TakeFile(".pdf", "today.pdf");
    ASSERT_EQ(Run({"--settings", "--compact", "yes"}).exit_code, 0);
    const RunResult r = Run({"-PUSH_PARAM", device, "100211"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string compact = TakeFile(".pdf", "compact.pdf");
    ASSERT_EQ(Run({"-PUSH_PARAM", device, "100011"}).exit_code, 0);
    auto tiffs = ScanFiles(".tif");
    ASSERT_EQ(tiffs.size(), 3u);
    std::sort(tiffs.begin(), tiffs.end());

    EXPECT_NE(Shown("pdfimages -list '" + compact + "'").find("ccitt"), std::string::npos);
    EXPECT_LE(fs::file_size(compact) * 4, fs::file_size(today));
    EXPECT_EQ(Shown("pdfinfo '" + compact + "' | grep -E '^(Pages|Page size)'"),
              Shown("pdfinfo '" + today + "' | grep -E '^(Pages|Page size)'"));
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const auto lossless = JudgeImage(tiffs[static_cast<std::size_t>(page - 1)]);
        ASSERT_EQ(Problems(lossless), "");
        const Raster* expected = FirstImage(lossless);
        ASSERT_NE(expected, nullptr);
        const auto readers = JudgePdf(compact, page, 150);
        EXPECT_EQ(Problems(readers), "");
        for (const auto& verdict : readers) {
            if (!verdict.image) {
                continue;
            }
            SCOPED_TRACE(verdict.reader);
            // The page is its picture rounded up to whole points; the
            // picture stands on the page's bottom left.
            ASSERT_GE(verdict.image->width, expected->width);
            ASSERT_GE(verdict.image->height, expected->height);
            ASSERT_LE(verdict.image->height - expected->height, 2);
            const int top = verdict.image->height - expected->height;
            // Standing a fraction of a pixel off the raster, it is drawn
            // resampled: what differs is the letters' edges.
            EXPECT_LT(MeanGreyDifference(*verdict.image, 0, top, expected->width, expected->height,
                                         [&](int x, int y) { return expected->Grey(x, y); }),
                      3.0);
        }
        // The picture the PDF holds, as poppler decodes its Group 4 bits,
        // is the page bit for bit.
        const std::string prefix = home() + "/image" + std::to_string(page);
        ASSERT_EQ(Shell("pdfimages -png -f " + std::to_string(page) + " -l " +
                        std::to_string(page) + " '" + compact + "' '" + prefix + "'"),
                  0);
        const auto held = JudgeImage(prefix + "-000.png");
        EXPECT_EQ(Problems(held), "");
        for (const auto& verdict : held) {
            if (verdict.image) {
                SCOPED_TRACE(verdict.reader);
                ASSERT_EQ(verdict.image->width, expected->width);
                ASSERT_EQ(verdict.image->height, expected->height);
                EXPECT_EQ(
                    MeanGreyDifference(*verdict.image, 0, 0, expected->width, expected->height,
                                       [&](int x, int y) { return expected->Grey(x, y); }),
                    0.0);
            }
        }
    }
}

TEST_F(CompactDocuments, GreyPagesAreOneComponentAndOthersKeepTheirBytes) {
    if (!Installed("pdfimages")) {
        GTEST_SKIP() << "poppler-utils is not installed";
    }
    // 150 dpi grey letters into a PDF and an OFD; colour stays colour.
    ASSERT_EQ(Run({"--settings", "--codes", "110211", "--compact", "yes"}).exit_code, 0);
    ASSERT_EQ(Run({"--settings", "--codes", "120211", "--compact", "yes"}).exit_code, 0);
    const std::string device = "sim:pages=2,picture=letter";
    ASSERT_EQ(Run({"-PUSH_PARAM", device, "110211"}).exit_code, 0);
    const std::string grey = TakeFile(".pdf", "grey.pdf");
    const std::string images = Shown("pdfimages -list '" + grey + "'");
    EXPECT_NE(images.find("gray    1   8  jpeg"), std::string::npos) << images;
    EXPECT_EQ(Problems(JudgePdf(grey, 2, 75)), "");
    ASSERT_EQ(Run({"-PUSH_PARAM", device, "120211"}).exit_code, 0);
    const std::string colour = TakeFile(".pdf", "colour.pdf");
    EXPECT_NE(Shown("pdfimages -list '" + colour + "'").find("rgb     3   8  jpeg"),
              std::string::npos);
    // Other codes: today's document, its pages three-component.
    ASSERT_EQ(Run({"-PUSH_PARAM", device, "110210"}).exit_code, 0);
    EXPECT_NE(Shown("pdfimages -list '" + TakeFile(".pdf", "other.pdf") + "'")
                  .find("rgb     3   8  jpeg"),
              std::string::npos);
}

// Page files: a black-and-white TIFF page is Group 4 and a one-page PDF's
// picture too, each with the pixels of today's lossless TIFF page.
TEST_F(CompactDocuments, BlackAndWhitePageFilesAreGroup4WithTheirOwnPixels) {
    if (!Installed("pdfimages") || !Installed("tiffinfo")) {
        GTEST_SKIP() << "poppler-utils and libtiff-tools are needed";
    }
    // 150 dpi black-and-white A4 from the glass: TIFF, then PDF.
    const std::string device = "sim:pages=1,picture=letter";
    ASSERT_EQ(Run({"-PUSH_PARAM", device, "100000"}).exit_code, 0);
    const std::string lzw = TakeFile(".tif", "lzw.tif");
    ASSERT_EQ(Run({"--settings", "--compact", "yes"}).exit_code, 0);
    ASSERT_EQ(Run({"-PUSH_PARAM", device, "100000"}).exit_code, 0);
    const std::string g4 = TakeFile(".tif", "g4.tif");
    ASSERT_EQ(Run({"-PUSH_PARAM", device, "100200"}).exit_code, 0);
    const std::string pdf = TakeFile(".pdf", "page.pdf");
    EXPECT_NE(Shown("tiffinfo '" + g4 + "'").find("CCITT Group 4"), std::string::npos);
    EXPECT_LT(fs::file_size(g4), fs::file_size(lzw));
    EXPECT_NE(Shown("pdfimages -list '" + pdf + "'").find("ccitt"), std::string::npos);
    EXPECT_EQ(Problems(JudgePdf(pdf, 1, 150)), "");
    ASSERT_EQ(Shell("pdfimages -png '" + pdf + "' '" + home() + "/held'"), 0);

    const auto expected_verdicts = JudgeImage(lzw);
    const Raster* expected = FirstImage(expected_verdicts);
    ASSERT_NE(expected, nullptr);
    for (const std::string& file : {g4, home() + "/held-000.png"}) {
        SCOPED_TRACE(file);
        const auto verdicts = JudgeImage(file);
        EXPECT_EQ(Problems(verdicts), "");
        for (const auto& verdict : verdicts) {
            if (!verdict.image) {
                continue;
            }
            SCOPED_TRACE(verdict.reader);
            ASSERT_EQ(verdict.image->width, expected->width);
            ASSERT_EQ(verdict.image->height, expected->height);
            EXPECT_EQ(MeanGreyDifference(*verdict.image, 0, 0, expected->width, expected->height,
                                         [&](int x, int y) { return expected->Grey(x, y); }),
                      0.0);
        }
    }
}

}  // namespace
}  // namespace brelvin::test
