// A TIFF page whose strips are compressed on two cores must be the very
// file of one core compressing them all, and whole for independent readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "independent_readers.h"
#include "output/tiff_writer.h"
#include "page_fixture.h"
#include "test_support.h"

namespace brelvin {
namespace {

// Turns a page into the bytes of its TIFF by saving it to an unnamed temporary file and reading
// that back, so the test can compare a two-core save with a one-core save in memory. Only the
// one-core bytes go to disk for the outside readers; equality carries their verdict over to the
// other.
std::string TiffBytes(const BmpImage& page, std::int32_t cores) {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) {
        return {};
    }
    EXPECT_EQ(SaveTiffPage(page, file, cores), 0);
    std::string bytes;
    // The stream was just written: C requires repositioning before a read, which must start at
    // byte 0.
    std::rewind(file);
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) {
        bytes.append(block, n);
    }
    std::fclose(file);
    return bytes;
}

TEST(TiffTwoCores, TheFileIsTheOneOfOneCore) {
    const struct {
        const char* name;
        std::int32_t width, height, color;
    } cases[] = {
        {"colour, many strips", 640, 901, 2},
        {"grey, a height no strip size divides", 203, 611, 1},
        {"black and white", 2481, 97, 0},
        {"one row: a single strip", 300, 1, 2},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = test::MakePage(c.width, c.height, c.color, 300);
        const BmpImage page = test::ParseOrDie(bytes);
        const std::string one = TiffBytes(page, 1);
        // Two failed saves could both give empty strings, which would compare equal below.
        ASSERT_FALSE(one.empty());
        EXPECT_TRUE(TiffBytes(page, 2) == one);
        const std::string path = dir / "page.tif";
        test::WriteFile(path, one);
        EXPECT_EQ(test::Problems(test::JudgeImage(path)), "");
    }
}

}  // namespace
}  // namespace brelvin
