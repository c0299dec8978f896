// Tesseract finds the words of a page printed in a real font (DejaVu, drawn
// by ImageMagick), in reading order, with boxes over the drawn words; a
// language whose data is missing is named with its package.
#include "ocr/page_recognizer.h"

#include "ocr/page_orientation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "test_support.h"

namespace brelvin {
namespace {

struct Grey {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string pixels;
};

// A binary PGM ("P5", 8 bits) as ImageMagick writes it.
Grey ReadPgm(const std::string& bytes) {
    Grey image;
    int max = 0;
    int consumed = 0;
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &image.width, &image.height, &max, &consumed) !=
            3 ||
        max != 255) {
        return {};
    }
    image.pixels = bytes.substr(static_cast<std::size_t>(consumed) + 1);
    return image;
}

TEST(PageRecognizer, FindsTheWordsOfPrintedLinesWithTheirBoxes) {
    if (std::system("command -v convert > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    test::TempDir dir;
    const std::string pgm = dir / "page.pgm";
    // Two lines at 300 dpi, 12 points: baselines at y 150 and 260.
    ASSERT_EQ(std::system(("convert -size 1240x400 xc:white -font DejaVu-Sans -density 300 "
                           "-pointsize 12 -fill black -annotate +100+150 'Invoice number 4711' "
                           "-annotate +100+260 'Paid with thanks' -depth 8 '" +
                           pgm + "'")
                              .c_str()),
              0);
    const Grey drawn = ReadPgm(test::ReadFile(pgm));
    ASSERT_EQ(drawn.width, 1240);
    ASSERT_EQ(drawn.pixels.size(), static_cast<std::size_t>(drawn.width * drawn.height));
    for (const std::int32_t color : {0, 1, 2}) {
        SCOPED_TRACE("colour mode " + std::to_string(color));
        const auto bytes =
            test::MakePageFrom(drawn.width, drawn.height, color, 300,
                               [&](std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) {
                                   rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(
                                       drawn.pixels[static_cast<std::size_t>(y * drawn.width + x)]);
                               });
        std::string error;
        const auto recognizer = PageRecognizer::Create("eng", &error);
        ASSERT_NE(recognizer, nullptr) << error;
        const RecognizedPage page = recognizer->Recognize(test::ParseOrDie(bytes), 300);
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

// A letter as it comes out of the feeder the right way up and turned round.
TEST(PageOrientation, AnUpsideDownLetterIsFoundSoAndAnUprightOneIsNot) {
    if (std::system("command -v convert > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    test::TempDir dir;
    std::string lines;
    for (int line = 0; line < 12; ++line) {
        lines += " -annotate +150+" + std::to_string(200 + 70 * line) +
                 " 'Dear customer, your invoice number " + std::to_string(4711 + line) +
                 " was paid in full.'";
    }
    std::string error;
    const auto detector = OrientationDetector::Create(&error);
    ASSERT_NE(detector, nullptr) << error;
    for (const int turned : {0, 180}) {
        SCOPED_TRACE("turned " + std::to_string(turned));
        const std::string pgm = dir / ("letter" + std::to_string(turned) + ".pgm");
        ASSERT_EQ(
            std::system(("convert -size 2480x1200 xc:white -font DejaVu-Sans -density 300 "
                         "-pointsize 11 -fill black" +
                         lines + " -rotate " + std::to_string(turned) + " -depth 8 '" + pgm + "'")
                            .c_str()),
            0);
        const Grey drawn = ReadPgm(test::ReadFile(pgm));
        ASSERT_GT(drawn.width, 0);
        const auto bytes =
            test::MakePageFrom(drawn.width, drawn.height, 1, 300,
                               [&](std::int32_t x, std::int32_t y, std::uint8_t rgb[3]) {
                                   rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(
                                       drawn.pixels[static_cast<std::size_t>(y * drawn.width + x)]);
                               });
        EXPECT_EQ(detector->ClockwiseTurn(test::ParseOrDie(bytes), 300), turned);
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
