// The user's choices for the pages ("--settings --skip-blank yes",
// "--upright yes"): the simulated device's empty sheets (grain, specks, an
// edge's shadow) go, a sheet with only a pencilled note stays, and a
// two-sided document keeps each back with its front; pages are turned
// upright through the text recognition library (a sheet fed sideways
// becomes a landscape page), and without it the job still saves every page
// and says why.
#include <algorithm>
#include <filesystem>

#include "e2e_fixture.h"
#include "independent_readers.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

std::size_t CountOf(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.starts_with(prefix); }));
}

class BlankPages : public E2eFixture {
  protected:
    BlankPages() {
        MakeDirs(scans());
        WriteSettings(0, 0, scans());
    }
    void ChooseToSkipBlankPages() {
        const RunResult r = Run({"--settings", "--skip-blank", "yes"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
};

TEST_F(BlankPages, OnlyTheEmptySheetIsLeftOutAndOnlyWhenTheUserChose) {
    // 75 dpi grey A4 JPG from the feeder, one file a page.
    const std::vector<std::string> job{"-PUSH_PARAM", "sim:pages=4,empty=2,pencil=3", "010110"};
    RunResult r = Run(job);
    EXPECT_EQ(ScanFiles(".jpg").size(), 4u) << r.err;  // by default every page stays
    EXPECT_EQ(r.out.find("left out"), std::string::npos) << r.out;

    fs::remove_all(scans());
    MakeDirs(scans());
    ChooseToSkipBlankPages();
    r = Run(job);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto files = ScanFiles(".jpg");
    ASSERT_EQ(files.size(), 3u) << r.err;
    for (const auto& file : files) {
        EXPECT_EQ(Problems(JudgeImage(file)), "") << file;
    }
    const auto out = Lines(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    EXPECT_EQ(out.back(), "# 1 blank page left out");
    EXPECT_TRUE(ContainsInOrder(Lines(r.err),
                                {"blank page left out: 2", "Brelvin: 1 blank page was left out."}))
        << r.err;
}

TEST_F(BlankPages, ATwoSidedDocumentKeepsEachBackWithItsFront) {
    if (!Installed("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    ChooseToSkipBlankPages();
    // Three sheets: fronts 1 2 3, then the backs 4 5 6 (sheet 3's first);
    // sheet 2's back (5) is empty.
    const RunResult r = Run({"-PUSH_PARAM", "sim:duplex=3,notify_ms=50,empty=5", "010211"});
    const auto pdfs = ScanFiles(".pdf");
    ASSERT_EQ(pdfs.size(), 1u) << r.err;
    const std::vector<int> order = PdfPageNumbers(pdfs[0], 5);
    EXPECT_EQ(order, (std::vector<int>{1, 6, 2, 3, 4}));
    EXPECT_EQ(Problems(JudgePdf(pdfs[0], 5, 75)), "");
    EXPECT_EQ(Lines(r.out).back(), "# 1 blank page left out") << r.out;
}

TEST_F(BlankPages, AStackOfEmptySheetsSavesNothingAndSaysSo) {
    ChooseToSkipBlankPages();
    const RunResult r = Run({"-PUSH_PARAM", "sim:pages=2,empty=1/2", "010211"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_empty(scans()));
    EXPECT_EQ(r.out, "# 2 blank pages left out\n");
    EXPECT_NE(r.err.find("Brelvin: 2 blank pages were left out."), std::string::npos) << r.err;
}

class UprightPages : public E2eFixture {
  protected:
    UprightPages() {
        MakeDirs(scans());
        WriteSettings(0, 0, scans());
    }
};

TEST_F(UprightPages, PagesWithoutTextStayAsTheyCame) {
    ASSERT_EQ(Run({"--settings", "--upright", "yes"}).exit_code, 0);
    // The simulated pages hold shapes and a number, no text to read.
    const RunResult r = Run({"-PUSH_PARAM", "sim:pages=2", "010110"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ScanFiles(".jpg").size(), 2u) << r.err;
    EXPECT_EQ(r.err.find("page turned upright"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not turned upright"), std::string::npos) << r.err;
}

// The mean difference of two saved pages' grey levels, as ImageMagick and
// the format's own decoder read them.
double PagesDiffer(const std::string& a, const std::string& b) {
    const auto first = JudgeImage(a);
    const auto second = JudgeImage(b);
    EXPECT_EQ(Problems(first) + Problems(second), "");
    for (const auto& one : first) {
        for (const auto& other : second) {
            if (one.image && other.image && one.reader == other.reader) {
                return MeanGreyDifference(*one.image, 0, 0, one.image->width, one.image->height,
                                          [&](int x, int y) { return other.image->Grey(x, y); });
            }
        }
    }
    ADD_FAILURE() << "no reader decoded both pages";
    return 255;
}

TEST_F(UprightPages, ALetterFedUpsideDownIsSavedTheRightWayUp) {
    // 300 dpi grey A4 JPG from the feeder, one file a page: the same letter
    // twice, the second time upside down.
    const std::vector<std::string> job{"-PUSH_PARAM", "sim:pages=2,picture=letter,upside=2",
                                       "210110"};
    RunResult r = Run(job);
    auto pages = ScanFiles(".jpg");
    ASSERT_EQ(pages.size(), 2u) << r.err;
    EXPECT_GT(PagesDiffer(pages[0], pages[1]), 3.0);  // as it came: turned round

    fs::remove_all(scans());
    MakeDirs(scans());
    ASSERT_EQ(Run({"--settings", "--upright", "yes"}).exit_code, 0);
    r = Run(job);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    pages = ScanFiles(".jpg");
    ASSERT_EQ(pages.size(), 2u) << r.err;
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"page turned upright: 2"})) << r.err;
    EXPECT_FALSE(ContainsInOrder(Lines(r.err), {"page turned upright: 1"})) << r.err;
    EXPECT_LT(PagesDiffer(pages[0], pages[1]), 1.0);
}

// The first decoded picture of a saved page file, as the readers see it.
Raster Decoded(const std::string& path) {
    const auto verdicts = path.ends_with(".pdf")   ? JudgePdf(path, 1, 100)
                          : path.ends_with(".ofd") ? JudgeOfd(path)
                                                   : JudgeImage(path);
    EXPECT_EQ(Problems(verdicts), "") << path;
    for (const auto& verdict : verdicts) {
        if (verdict.image) {
            return *verdict.image;
        }
    }
    ADD_FAILURE() << "no reader decoded " << path;
    return {};
}

// Grey JPG pages of one job reach the image encoding library through one
// file in memory, written over from page to page: a landscape page
// between two portrait ones leaves nothing of itself in the next.
TEST_F(UprightPages, GreyJpgPagesOfTwoShapesInOneJobAreEachWhole) {
    ASSERT_EQ(Run({"--settings", "--upright", "yes"}).exit_code, 0);
    const RunResult r = Run({"-PUSH_PARAM", "sim:pages=3,picture=letter,sideways=2", "110110"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto saved = ScanFiles(".jpg");
    ASSERT_EQ(saved.size(), 3u) << r.err;
    std::sort(saved.begin(), saved.end());
    const Raster first = Decoded(saved[0]);
    const Raster turned = Decoded(saved[1]);
    const Raster last = Decoded(saved[2]);
    EXPECT_GT(first.height, first.width);
    EXPECT_NEAR(turned.width, first.height, 1);
    EXPECT_NEAR(turned.height, first.width, 1);
    ASSERT_EQ(last.width, first.width);
    ASSERT_EQ(last.height, first.height);
    EXPECT_LT(MeanGreyDifference(last, 0, 0, last.width, last.height,
                                 [&](int x, int y) { return first.Grey(x, y); }),
              0.5);
}

TEST_F(UprightPages, ASheetFedSidewaysIsSavedUprightAsALandscapePage) {
    // 150 dpi A4 on the glass, one file a page: the letter, then the same
    // letter laid sideways. Grey PNG, colour JPG (encoded while the page
    // arrives), black-and-white PDF and grey OFD.
    ASSERT_EQ(Run({"--settings", "--upright", "yes"}).exit_code, 0);
    // A rendered black-and-white page differs by whole pixels along the
    // letters' edges: the PDF's page box is rounded to points either way.
    const struct {
        const char* codes;
        const char* extension;
        double tolerance;
    } cases[] = {{"110500", ".png", 1.5},
                 {"120100", ".jpg", 1.5},
                 {"100200", ".pdf", 5.0},
                 {"110400", ".ofd", 1.5}};
    for (const auto& [codes, extension, tolerance] : cases) {
        SCOPED_TRACE(codes);
        std::vector<Raster> pages;
        for (const std::string sheet : {"", ",sideways=1"}) {
            fs::remove_all(scans());
            MakeDirs(scans());
            const RunResult r = Run({"-PUSH_PARAM", "sim:pages=1,picture=letter" + sheet, codes});
            EXPECT_EQ(r.exit_code, 0) << r.err;
            const auto saved = ScanFiles(extension);
            ASSERT_EQ(saved.size(), 1u) << r.err;
            EXPECT_EQ(ContainsInOrder(Lines(r.err), {"page turned upright: 1"}), !sheet.empty())
                << r.err;
            pages.push_back(Decoded(saved[0]));
        }
        const Raster& portrait = pages[0];
        const Raster& landscape = pages[1];
        ASSERT_GT(portrait.height, portrait.width);
        // Within a pixel of the page turned: A4 across.
        EXPECT_NEAR(landscape.width, portrait.height, 1);
        EXPECT_NEAR(landscape.height, portrait.width, 1);
        // The letter is at the sheet's top left either way, and the rest of
        // the landscape page is paper.
        const int square = std::min(portrait.width, landscape.height);
        EXPECT_LT(MeanGreyDifference(landscape, 0, 0, square, square,
                                     [&](int x, int y) { return portrait.Grey(x, y); }),
                  tolerance);
        EXPECT_LT(MeanGreyDifference(landscape, square, 0, landscape.width - square,
                                     landscape.height, [](int, int) { return 255; }),
                  1.5);
    }
}

TEST_F(UprightPages, WithoutTheTextLibraryEveryPageIsSavedAndTheUserHearsWhy) {
    UseRelocatedPackage("");
    fs::remove(package_dir_ + "/brelvin-text.so");
    ASSERT_EQ(Run({"--settings", "--upright", "yes"}).exit_code, 0);
    const RunResult r = Run({"-PUSH_PARAM", "sim:pages=2", "010110"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ScanFiles(".jpg").size(), 2u) << r.err;
    EXPECT_EQ(CountOf(Lines(r.err),
                      "Brelvin: pages are not turned upright: the text recognition "
                      "library cannot be loaded: "),
              1u)
        << r.err;
}

}  // namespace
}  // namespace brelvin::test
