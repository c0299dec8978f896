// The one-page and multi-page PDF writers: exact text, offsets that point at
// their objects, and (where installed) qpdf's verdict.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <tuple>

#include "app/push_command.h"
#include "imaging/jpeg_writer.h"
#include "independent_readers.h"
#include "output/document_builders.h"
#include "output/multi_pdf_writer.h"
#include "output/pdf_text.h"
#include "output/single_pdf_writer.h"
#include "page_fixture.h"
#include "test_support.h"

namespace brelvin {
namespace {

bool QpdfAvailable() {
    return std::system("command -v qpdf > /dev/null 2>&1") == 0;
}

int QpdfCheck(const std::string& path) {
    const std::string command = "qpdf --check '" + path + "' > /dev/null 2>&1";
    return WEXITSTATUS(std::system(command.c_str()));
}

// Every "N 00000 n" entry of the table must point at "N 0 obj", and
// startxref at "xref".
void ExpectOffsetsPointAtObjects(const std::string& pdf, const std::string& eol) {
    // The "xref" line, not the end of "startxref".
    const auto xref_line = pdf.rfind(eol + "xref" + eol);
    ASSERT_NE(xref_line, std::string::npos);
    const auto xref = xref_line + eol.size();
    const auto startxref = pdf.rfind("startxref" + eol);
    ASSERT_NE(startxref, std::string::npos);
    EXPECT_EQ(std::stoull(pdf.substr(startxref + 9 + eol.size())), xref);
    std::size_t at = pdf.find(eol, xref + 4 + eol.size()) + eol.size();  // after "0 N"
    at += 20;                                                            // the free entry
    for (int object = 1; pdf.compare(at, 7, "trailer") != 0; ++object, at += 20) {
        const std::uint64_t offset = std::stoull(pdf.substr(at, 10));
        EXPECT_EQ(pdf.substr(offset, std::to_string(object).size() + 6),
                  std::to_string(object) + " 0 obj")
            << "object " << object;
    }
}

TEST(SinglePdf, PageValuesFromTheResolution) {
    const struct {
        int r, cx, cy, q;
    } cases[] = {{300, 596, 842, 65},  {299, 598, 845, 65},  {600, 298, 421, 30},
                 {75, 2381, 3367, 91}, {74, 2413, 3413, 91}, {150, 1191, 1684, 82},
                 {200, 893, 1263, 76}};
    for (const auto& c : cases) {
        const SinglePdfPage page = SinglePdfPageValues(2480, 3507, c.r);
        // The page box holds the image, which is drawn at its own size.
        EXPECT_EQ(page.cx, c.cx) << c.r;
        EXPECT_EQ(page.cy, c.cy) << c.r;
        EXPECT_DOUBLE_EQ(page.image_cx, 2480 * 72.0 / c.r);
        EXPECT_DOUBLE_EQ(page.image_cy, 3507 * 72.0 / c.r);
        EXPECT_EQ(page.quality, c.q) << c.r;
    }
}

TEST(SinglePdf, GreyAndColourPagesAreJpegImages) {
    test::TempDir dir;
    for (const std::int32_t color : {1, 2}) {
        SCOPED_TRACE(color);
        const auto bytes = test::MakePage(620, 876, color, 75);  // A4 at 75 dpi
        const std::string path = dir / "page.pdf";
        testing::internal::CaptureStderr();
        ASSERT_EQ(test::WriteSinglePdf(test::ParseOrDie(bytes), path), 0);
        const auto lines = test::Lines(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(
            test::ContainsInOrder(lines, {"try to open PDF", "Create PDF", path, "CX: 596,CY:841",
                                          "nResolution: 75", "Quality: 91", "Close PDF"}));
        // What a JPEG page changes in the file the golden black-and-white
        // one pins: its drawing at the page's size, its image's filter and
        // colour space, and the procedure set.
        const std::string pdf = test::ReadFile(path);
        EXPECT_NE(pdf.find("7 0 obj\r<<\r/Length 8 0 R\r>>\rstream\r\nq\r595.20 0 0 840.96 0 0 cm "
                           "\r/im1 Do\rQ\rendstream\rendobj\r8 0 obj\r38\rendobj\r"),
                  std::string::npos);
        EXPECT_NE(pdf.find("/ProcSet [/PDF /ImageC]\r>>\r/Contents [ 7 0 R ]\r/MediaBox [ 0 0 596 "
                           "841 ]\r>>\rendobj\r"),
                  std::string::npos);
        EXPECT_NE(pdf.find("/Name /im1\r/Width 620\r/Height 876\r/Filter "
                           "/DCTDecode\r/BitsPerComponent 8\r/ColorSpace /DeviceRGB \r/Length "),
                  std::string::npos);
        ExpectOffsetsPointAtObjects(pdf, "\r");
        // The JPEG data is three-component, as DeviceRGB declares.
        const auto sof = pdf.find("\xFF\xC0");
        ASSERT_NE(sof, std::string::npos);
        EXPECT_EQ(static_cast<int>(pdf[sof + 9]), 3);
        if (QpdfAvailable()) {
            EXPECT_EQ(QpdfCheck(path), 0);
        }
    }
}

TEST(SinglePdf, BlackAndWhitePagesAreUncompressedBits) {
    test::TempDir dir;
    const auto bytes = test::MakePage(2481, 6, 0, 300);
    const BmpImage page = test::ParseOrDie(bytes);
    const std::string path = dir / "page.pdf";
    ASSERT_EQ(test::WriteSinglePdf(page, path), 0);
    const std::string pdf = test::ReadFile(path);
    EXPECT_NE(pdf.find("/ProcSet [/PDF /ImageB]\r>>\r/Contents [ 7 0 R  ]\r>>\rendobj\r"),
              std::string::npos);
    EXPECT_EQ(pdf.find("/Filter"), std::string::npos);
    const std::string head =
        "/BitsPerComponent 1\r/ColorSpace /DeviceGray\r/Length 1866\r>>\rstream\r\n";
    const auto at = pdf.find(head);
    ASSERT_NE(at, std::string::npos);
    std::string rows;
    for (int y = 0; y < 6; ++y) {
        rows.append(reinterpret_cast<const char*>(page.Row(y)), 311);  // no padding
    }
    EXPECT_EQ(pdf.substr(at + head.size(), rows.size()), rows);
    ExpectOffsetsPointAtObjects(pdf, "\r");
    if (QpdfAvailable()) {
        EXPECT_EQ(QpdfCheck(path), 0);
    }
}

TEST(SinglePdf, UnwritableOrUnusablePageLeavesNoFile) {
    test::TempDir dir;
    const auto bytes = test::MakePage(16, 16, 2, 300);
    EXPECT_EQ(test::WriteSinglePdf(test::ParseOrDie(bytes), "/nonexistent/page.pdf"), -1);
    auto unusable = bytes;
    unusable[42] = unusable[43] = unusable[44] = unusable[45] = 0;  // no resolution
    EXPECT_EQ(test::WriteSinglePdf(test::ParseOrDie(unusable), dir / "page.pdf"), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "page.pdf"));
}

TEST(PdfText, NumbersIgnoreTheLocale) {
    EXPECT_EQ(FixedTwoDecimals(595.2), "595.20");
    EXPECT_EQ(FixedTwoDecimals(2480 * 72.0 / 300), "595.20");
    EXPECT_EQ(FixedTwoDecimals(3507 * 72.0 / 300), "841.68");
    std::string out;
    EXPECT_TRUE(TenDigits(42, &out));
    EXPECT_EQ(out, "0000000042");
    EXPECT_TRUE(TenDigits(9999999999ull, &out));
    EXPECT_FALSE(TenDigits(10000000000ull, &out));
}

class MultiPdf : public testing::Test {
  protected:
    // A small real JPEG for each page.
    std::string Jpeg(int index) {
        const std::string path = dir_ / ("page" + std::to_string(index) + ".jpg");
        const auto bytes = test::MakePage(40, 30, 2, 300);
        std::string jpeg;
        EXPECT_TRUE(EncodeJpeg(test::ParseOrDie(bytes), 75, JpegComponents::kThree, &jpeg));
        test::WriteFile(path, jpeg);
        return path;
    }
    // Ends the document and writes it as doc.pdf: its text, and in `total`
    // the size the writer gave.
    std::string Written(std::unique_ptr<PdfDocument> document, std::uint64_t* total) {
        EXPECT_EQ(PDF_EndDocument(document.get(), total), 0);
        EXPECT_EQ(PDF_ToFile(std::move(document), dir_ / "doc.pdf"), 0);
        return test::ReadFile(dir_ / "doc.pdf");
    }
    test::TempDir dir_;
};

TEST_F(MultiPdf, ThreePagesOfA4At300Dpi) {
    auto document = PDF_BeginDocument(2480, 3507);
    for (int i = 0; i < 3; ++i) {
        const std::string path = Jpeg(i);
        ASSERT_EQ(
            PDF_AddJpeg(path, document.get(), 2480, 3507, 300, std::filesystem::file_size(path)),
            0);
    }
    std::uint64_t total = 0;
    const std::string pdf = Written(std::move(document), &total);
    const std::string path = dir_ / "doc.pdf";
    EXPECT_EQ(pdf.size(), total);
    EXPECT_EQ(pdf.substr(0, 18), std::string("%PDF-1.3\r\n%\xFF---\xFF\r\n", 18));
    EXPECT_NE(
        pdf.find("\r\n2 0 obj\r\n<</Type/XObject/Subtype/Image/Filter/DCTDecode/BitsPerComponent "
                 "8/ColorSpace/DeviceRGB/Width 2480/Height 3507/Length "),
        std::string::npos);
    EXPECT_NE(pdf.find("3 0 obj\r\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 596 842]/Contents 4 0 "
                       "R/Resources 6 0 R>>\r\nendobj\r\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("4 0 obj\r\n<</Length 5 0 R>>stream\r\nq\r\n 595.20 0 0 841.68 0 0 cm "
                       "\r\n/I0 Do\r\nQ\r\nendstream\r\nendobj\r\n5 0 obj\r\n42\r\nendobj\r\n6 0 "
                       "obj\r\n<</ProcSet[/PDF/ImageB]/XObject<</I0 2 0 R>>>>\r\nendobj\r\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("/I2 12 0 R"), std::string::npos);
    EXPECT_NE(pdf.find("17 0 obj\r\n<</Type/Catalog/Pages 1 0 R>>\r\nendobj\r\n1 0 obj\r\n<</Type "
                       "/Pages /Kids [3 0 R 8 0 R 13 0 R] /Count 3>>\r\nendobj\r\nxref\r\n0 "
                       "18\r\n0000000000 65535 f\r\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("trailer\r\n<</Root 17 0 R /Size 18>>\r\nstartxref\r\n"), std::string::npos);
    EXPECT_EQ(pdf.substr(pdf.size() - 7), "%%EOF\r\n");
    ExpectOffsetsPointAtObjects(pdf, "\r\n");
    if (QpdfAvailable()) {
        EXPECT_EQ(QpdfCheck(path), 0);
    }
}

TEST_F(MultiPdf, OnePageAndTheLimits) {
    auto document = PDF_BeginDocument(620, 876);
    const std::string jpeg = Jpeg(0);
    ASSERT_EQ(PDF_AddJpeg(jpeg, document.get(), 620, 876, 75, std::filesystem::file_size(jpeg)), 0);
    std::uint64_t total = 0;
    ASSERT_EQ(PDF_EndDocument(document.get(), &total), 0);
    ASSERT_EQ(PDF_ToFile(std::move(document), dir_ / "one.pdf"), 0);
    const std::string pdf = test::ReadFile(dir_ / "one.pdf");
    EXPECT_NE(pdf.find("/Kids [3 0 R] /Count 1"), std::string::npos);
    EXPECT_NE(pdf.find("xref\r\n0 8\r\n"), std::string::npos);

    auto full = PDF_BeginDocument(620, 876);
    for (int i = 0; i < kPdfMaxPages; ++i) {
        ASSERT_EQ(PDF_AddJpeg(jpeg, full.get(), 620, 876, 75, 10), 0);
    }
    EXPECT_EQ(PDF_AddJpeg(jpeg, full.get(), 620, 876, 75, 10), kPdfError);
    EXPECT_EQ(PDF_AddJpeg(jpeg, nullptr, 620, 876, 75, 10), kPdfError);
    auto empty = PDF_BeginDocument(620, 876);
    EXPECT_EQ(PDF_EndDocument(empty.get(), &total), kPdfError);
}

// A page turned upright by a quarter is the document's page size turned,
// between pages of the document's size.
TEST_F(MultiPdf, ASidewaysPageIsTheDocumentsPageSizeTurned) {
    auto document = PDF_BeginDocument(620, 876);
    const std::string upright = dir_ / "upright.jpg";
    const std::string sideways = dir_ / "sideways.jpg";
    for (const auto& [path, width, height] :
         {std::tuple{upright, 620, 876}, std::tuple{sideways, 876, 620}}) {
        std::string jpeg;
        ASSERT_TRUE(EncodeJpeg(test::ParseOrDie(test::MakePage(width, height, 2, 75)), 75,
                               JpegComponents::kThree, &jpeg));
        test::WriteFile(path, jpeg);
    }
    for (const auto& [path, turned] :
         {std::pair{upright, false}, std::pair{sideways, true}, std::pair{upright, false}}) {
        ASSERT_EQ(PDF_AddJpeg(path, document.get(), turned ? 876 : 620, turned ? 620 : 876, 75,
                              std::filesystem::file_size(path), nullptr, turned),
                  0);
    }
    std::uint64_t total = 0;
    const std::string pdf = Written(std::move(document), &total);
    const std::string path = dir_ / "doc.pdf";
    EXPECT_EQ(pdf.size(), total);
    EXPECT_NE(pdf.find("3 0 obj\r\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 596 841]"),
              std::string::npos);
    EXPECT_NE(pdf.find("8 0 obj\r\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 841 596]"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Width 876/Height 620/"), std::string::npos);
    EXPECT_NE(pdf.find(" 840.96 0 0 595.20 0 0 cm "), std::string::npos);
    EXPECT_NE(pdf.find("13 0 obj\r\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 596 841]"),
              std::string::npos);
    ExpectOffsetsPointAtObjects(pdf, "\r\n");
    for (const int page : {1, 2, 3}) {
        SCOPED_TRACE(page);
        const auto verdicts = test::JudgePdf(path, page, 75);
        EXPECT_EQ(test::Problems(verdicts), "");
        for (const auto& verdict : verdicts) {
            if (verdict.image) {
                EXPECT_NEAR(verdict.image->width, page == 2 ? 876 : 620, 1) << verdict.reader;
                EXPECT_NEAR(verdict.image->height, page == 2 ? 620 : 876, 1) << verdict.reader;
            }
        }
    }
}

TEST_F(MultiPdf, VanishedPageFailsWithoutLeavingAFile) {
    auto document = PDF_BeginDocument(620, 876);
    const std::string jpeg = Jpeg(0);
    ASSERT_EQ(PDF_AddJpeg(jpeg, document.get(), 620, 876, 75, std::filesystem::file_size(jpeg)), 0);
    std::uint64_t total = 0;
    ASSERT_EQ(PDF_EndDocument(document.get(), &total), 0);
    std::filesystem::remove(jpeg);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PDF_ToFile(std::move(document), dir_ / "doc.pdf"), kPdfError);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "doc.pdf"));
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".doc.pdf.part"), std::string::npos);
    }
}

TEST(TwoSidedOrder, FrontsAlternateWithBacksTakenFromTheEnd) {
    const std::vector<std::string> six = {"F1", "F2", "F3", "B3", "B2", "B1"};
    EXPECT_EQ(ReorderTwoSided(six, 3),
              (std::vector<std::string>{"F1", "B1", "F2", "B2", "F3", "B3"}));
    EXPECT_EQ(ReorderTwoSided({"F1", "F2", "F3", "B3", "B2"}, 3),
              (std::vector<std::string>{"F1", "B2", "F2", "B3", "F3"}));
    EXPECT_EQ(ReorderTwoSided(six, 0), six);
    EXPECT_EQ(ReorderTwoSided({"F1"}, 1), std::vector<std::string>{"F1"});
}

// Pages left out as blank keep their places, so that each back stays with
// its front: the last back scanned (B3, place 3) or the first (B1, place 5).
TEST(TwoSidedOrder, PlacesLeftEmptyKeepTheOthersWithTheirSides) {
    using Placed = std::vector<std::pair<std::size_t, std::string>>;
    EXPECT_EQ(
        ReorderTwoSidedByPlace(Placed{{0, "F1"}, {1, "F2"}, {2, "F3"}, {4, "B2"}, {5, "B1"}}, 6, 3),
        (std::vector<std::string>{"F1", "B1", "F2", "B2", "F3"}));
    // B1 was scanned last: only the count of pages scanned places the rest.
    EXPECT_EQ(
        ReorderTwoSidedByPlace(Placed{{0, "F1"}, {1, "F2"}, {2, "F3"}, {3, "B3"}, {4, "B2"}}, 6, 3),
        (std::vector<std::string>{"F1", "F2", "B2", "F3", "B3"}));
    EXPECT_EQ(ReorderTwoSidedByPlace(Placed{{1, "F2"}, {2, "B2"}}, 4, 2),
              (std::vector<std::string>{"F2", "B2"}));
}

// Every page size of the panel at every resolution: the page box holds the
// image drawn at its own size, and by less than a point more.
TEST(PdfPageBox, HoldsTheWholeImageForEveryPaperAndResolution) {
    const std::regex multi_box(R"(/MediaBox\[0 0 (\d+) (\d+)\])");
    const std::regex multi_matrix(R"(q\r\n ([0-9.]+) 0 0 ([0-9.]+) 0 0 cm)");
    for (int code = 0; code <= 25; ++code) {
        const PaperSize paper = PaperSizeFromCode(static_cast<std::uint8_t>(code), true);
        if (!paper.known) {
            continue;
        }
        for (const int dpi : {75, 150, 200, 300, 600}) {
            SCOPED_TRACE("paper " + std::to_string(code) + " at " + std::to_string(dpi));
            const std::int32_t w = paper.width * dpi / 1200;
            const std::int32_t h = paper.height * dpi / 1200;
            const SinglePdfPage single = SinglePdfPageValues(w, h, dpi);
            EXPECT_GE(single.cx, single.image_cx);
            EXPECT_GE(single.cy, single.image_cy);
            EXPECT_LT(single.cx - single.image_cx, 1.0);
            EXPECT_LT(single.cy - single.image_cy, 1.0);

            auto document = PDF_BeginDocument(w, h);
            ASSERT_EQ(PDF_AddJpeg("page.jpg", document.get(), w, h, dpi, 100), 0);
            const std::string& text = document->pages[0].text_after;
            std::smatch box;
            std::smatch matrix;
            ASSERT_TRUE(std::regex_search(text, box, multi_box));
            ASSERT_TRUE(std::regex_search(text, matrix, multi_matrix));
            const double box_w = std::stod(box[1].str());
            const double box_h = std::stod(box[2].str());
            EXPECT_GE(box_w, std::stod(matrix[1].str()));
            EXPECT_GE(box_h, std::stod(matrix[2].str()));
            EXPECT_LT(box_w - w * 72.0 / dpi, 1.0);
            EXPECT_LT(box_h - h * 72.0 / dpi, 1.0);
        }
    }
}

// Pages rendered at their own resolution by poppler, mupdf and Ghostscript:
// the whole image is there, from its first row to its last, unscaled.
TEST(PdfPageBox, RenderedPagesKeepEveryRow) {
    test::TempDir dir;
    const struct {
        int paper, dpi, color;
    } cases[] = {
        {0, 300, 1},  // A4: a page box rounded down loses 3 rows at the top
        {6, 600, 1},  // business card: 7 rows
        {1, 75, 1},   // A5
        {3, 200, 2},  // JIS B5 in colour
        {5, 150, 0},  // Letter in black and white: whole points, so every
                      // renderer has the 1-bit pattern pixel for pixel
    };
    for (const auto& c : cases) {
        const PaperSize paper = PaperSizeFromCode(static_cast<std::uint8_t>(c.paper), false);
        const std::int32_t w = paper.width * c.dpi / 1200;
        const std::int32_t h = paper.height * c.dpi / 1200;
        const auto bytes = test::MakePage(w, h, c.color, c.dpi);
        const BmpImage page = test::ParseOrDie(bytes);
        // The page in grey as renderers make it (luma), worked out once.
        std::vector<std::uint8_t> luma(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint8_t rgb[3];
                test::ExpectedRgb(c.color, x, y, rgb);
                luma[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(
                    (77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) / 256);
            }
        }
        const auto expected = [&](int x, int y) {
            return luma[static_cast<std::size_t>(y * w + x)];
        };

        const std::string single = dir / "single.pdf";
        std::filesystem::remove(single);
        std::filesystem::remove(dir / "multi.pdf");
        ASSERT_EQ(test::WriteSinglePdf(page, single), 0);
        std::vector<std::string> files = {single};
        if (c.color != 0) {  // documents are made of JPEG pages
            std::string jpeg;
            ASSERT_TRUE(EncodeJpeg(page, 90, JpegComponents::kThree, &jpeg));
            test::WriteFile(dir / "page.jpg", jpeg);
            auto document = PDF_BeginDocument(w, h);
            ASSERT_EQ(PDF_AddJpeg(dir / "page.jpg", document.get(), w, h, c.dpi, jpeg.size()), 0);
            std::uint64_t total = 0;
            ASSERT_EQ(PDF_EndDocument(document.get(), &total), 0);
            ASSERT_EQ(PDF_ToFile(std::move(document), dir / "multi.pdf"), 0);
            files.push_back(dir / "multi.pdf");
        }
        for (const auto& file : files) {
            SCOPED_TRACE(file + ": paper " + std::to_string(c.paper) + " at " +
                         std::to_string(c.dpi));
            const auto verdicts = test::JudgePdf(file, 1, c.dpi);
            EXPECT_EQ(test::Problems(verdicts), "");
            for (const auto& v : verdicts) {
                if (!v.image) {
                    continue;
                }
                SCOPED_TRACE(v.reader);
                const test::Raster& r = *v.image;
                ASSERT_GE(r.width, w);
                ASSERT_GE(r.height, h);
                // PDF draws from the bottom left, so the image's last row
                // is the page's last, give or take the part of a pixel by
                // which the page box is larger. Renderers place an image's
                // pixels by their own rules (a pixel's centre or its
                // corner), so a pixel of slack either way is allowed; the
                // first rows choose the placement.
                double best = 255;
                int best_top = 0;
                int best_left = 0;
                for (int left = 0; left <= std::min(1, r.width - w); ++left) {
                    for (int top = std::max(0, r.height - h - 2); top <= r.height - h; ++top) {
                        const double d =
                            test::MeanGreyDifference(r, left, top, w, std::min(h, 64), expected);
                        if (d < best) {
                            best = d;
                            best_top = top;
                            best_left = left;
                        }
                    }
                }
                if (c.color == 0 && v.reader == "poppler") {
                    continue;  // poppler smooths 1-bit images: the 4-pixel pattern turns grey
                }
                EXPECT_LT(test::MeanGreyDifference(r, best_left, best_top, w, h, expected), 16.0);
                // The first rows on their own (rows lost at the top would
                // shift them all).
                EXPECT_LT(test::MeanGreyDifference(r, best_left, best_top, w, 16, expected), 16.0);
            }
        }
    }
}

}  // namespace
}  // namespace brelvin
