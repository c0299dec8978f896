// Tesseract finds the words of a page printed in a real font (DejaVu, drawn
// by ImageMagick), in reading order, with boxes over the drawn words; a
// language whose data is missing is named with its package.
#include "ocr/page_recognizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/grey_rows.h"
#include "ocr/page_orientation.h"
#include "page_fixture.h"
#include "test_support.h"

namespace brelvin {
namespace {

TEST(PageRecognizer, FindsTheWordsOfPrintedLinesWithTheirBoxes) {
    // Two lines at 300 dpi: baselines at y 150 and 260.
    const test::DrawnPage drawn = test::DrawTextPage(
        1240, 400, 300, {"Invoice number 4711", "Paid with thanks"}, 0, 150, 110);
    if (drawn.width == 0) {
        GTEST_SKIP() << "ImageMagick cannot draw the page";
    }
    // The three colour modes as the device sends them, and a grey copy as
    // the text reader hands it over (8 bits, top row first, read in place).
    for (const std::int32_t color : {0, 1, 2, 3}) {
        SCOPED_TRACE("colour mode " + std::to_string(color));
        const auto bytes = drawn.Bitmap(color == 3 ? 1 : color, 300);
        BmpImage bitmap = test::ParseOrDie(bytes);
        std::vector<std::uint8_t> grey;
        if (color == 3) {
            grey = GreyRows(bitmap).Page();
            bitmap.top_down = true;
            bitmap.row_bytes = static_cast<std::uint32_t>(bitmap.width);  // 1240: a multiple of 4
            bitmap.palette.resize(256);
            for (std::uint32_t level = 0; level < 256; ++level) {
                bitmap.palette[level] = level * 0x010101u;
            }
            bitmap.pixels = grey.data();
        }
        std::string error;
        const auto recognizer = PageRecognizer::Create("eng", &error);
        ASSERT_NE(recognizer, nullptr) << error;
        const RecognizedPage page = recognizer->Recognize(bitmap, 300);
        std::vector<std::string> words;
        for (const auto& word : page.words) {
            words.push_back(word.text);
        }
        ASSERT_EQ(words, (std::vector<std::string>{"Invoice", "number", "4711", "Paid", "with",
                                                   "thanks"}));
        for (std::size_t i = 0; i < page.words.size(); ++i) {
            const RecognizedWord& word = page.words[i];
            SCOPED_TRACE(word.text);
            const std::int32_t baseline = i < 3 ? 150 : 260;
            EXPECT_EQ(word.line, i < 3 ? 0 : 1);
            // The box holds the word's letters: above the baseline, less
            // than a line high, from the left margin on, in reading order.
            EXPECT_LT(word.box.top, baseline);
            EXPECT_GE(word.box.bottom, baseline - 2);
            EXPECT_LT(word.box.bottom - word.box.top, 70);
            EXPECT_GE(word.box.left, 95);
            EXPECT_GT(word.box.right, word.box.left);
            if (i % 3 != 0) {
                EXPECT_GT(word.box.left, page.words[i - 1].box.right);
            }
        }
    }
}

// A letter as it comes out of the feeder the right way up, turned round and
// turned sideways either way (ImageMagick turns it clockwise).
TEST(PageOrientation, ATurnedLetterIsFoundTurnedAndAnUprightOneIsNot) {
    const std::vector<std::string> lines = test::LetterLines(12);
    std::string error;
    const auto detector = OrientationDetector::Create(&error);
    ASSERT_NE(detector, nullptr) << error;
    for (const int turned : {0, 90, 180, 270}) {
        SCOPED_TRACE("turned " + std::to_string(turned));
        const test::DrawnPage drawn = test::DrawTextPage(2480, 1200, 300, lines, turned, 200, 70);
        if (drawn.width == 0) {
            GTEST_SKIP() << "ImageMagick cannot draw the page";
        }
        EXPECT_EQ(detector->ClockwiseTurn(test::ParseOrDie(drawn.Bitmap(1, 300)), 300), turned);
    }
    // A page without text says nothing.
    const auto empty = test::MakePageFrom(
        800, 600, 1, 300,
        [](std::int32_t, std::int32_t, std::uint8_t rgb[3]) { rgb[0] = rgb[1] = rgb[2] = 245; });
    EXPECT_EQ(detector->ClockwiseTurn(test::ParseOrDie(empty), 300), std::nullopt);
}

TEST(PageRecognizer, AMissingLanguageIsNamedWithItsPackage) {
    std::string error;
    EXPECT_EQ(PageRecognizer::Create("eng+xqz_abc", &error), nullptr);
    EXPECT_NE(error.find("'xqz_abc' is not installed (package tesseract-ocr-xqz-abc)"),
              std::string::npos)
        << error;
    for (const char* bad : {"", "eng+", "+eng", "eng;id", "../eng", "eng deu"}) {
        error.clear();
        EXPECT_EQ(PageRecognizer::Create(bad, &error), nullptr) << bad;
        EXPECT_NE(error.find("is not a list of Tesseract languages"), std::string::npos) << bad;
    }
}

}  // namespace
}  // namespace brelvin
