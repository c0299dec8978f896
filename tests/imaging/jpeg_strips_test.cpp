// JPEG pages encoded in strips on two threads and joined by restart markers
// must decode to exactly the pixels of one plain libjpeg compression.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <cstddef>
#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imaging/jpeg_strips.h"
#include "imaging/jpeg_writer.h"
#include "page_fixture.h"

namespace brelvin {
namespace {

// Pages from the fixture go through the strip encoder, and libjpeg decodes the result for
// comparison, sample by sample, with a reference. For pages at their own size the reference is one
// plain libjpeg compression; for other picture sizes it is a hand-painted page sent through the
// same encoder. Two tests drive the strip joiner directly with their own encoder callbacks, to
// count the rows it asks for and to see it fail. The last test checks how a finished stream is
// split into its parts, which the count of restart markers also relies on.
struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint8_t> samples;
};

// The standard libjpeg error handler exits the process on a fatal error, so an unreadable stream
// ends the run here and does not return an empty result. Milder damage only raises a warning and
// is left for the comparison of samples to show.
Decoded Decode(const std::string& jpeg) {
    Decoded d;
    jpeg_decompress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&codec, TRUE);
    jpeg_start_decompress(&codec);
    d.width = static_cast<int>(codec.output_width);
    d.height = static_cast<int>(codec.output_height);
    d.components = codec.output_components;
    // Rows are packed without padding, 903 bytes for 301 colour pixels, so two decoded pages of
    // one size can be compared as whole vectors.
    const std::size_t stride =
        static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.components);
    d.samples.resize(stride * static_cast<std::size_t>(d.height));
    while (codec.output_scanline < codec.output_height) {
        // The codec advances output_scanline with each row it delivers, so the target must be
        // worked out anew on every pass; the same counter ends the loop.
        JSAMPROW row = d.samples.data() + stride * codec.output_scanline;
        jpeg_read_scanlines(&codec, &row, 1);
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    return d;
}

// One plain compression of the whole page, as libjpeg makes it by itself.
std::string PlainJpeg(const BmpImage& image, bool colour) {
    jpeg_compress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    // A null buffer of size 0 tells jpeg_mem_dest to allocate and grow the memory itself; it then
    // belongs to the caller, hence the free below.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&codec, &buffer, &size);
    codec.image_width = static_cast<JDIMENSION>(image.width);
    codec.image_height = static_cast<JDIMENSION>(image.height);
    codec.input_components = colour ? 3 : 1;
    // Bitmap pixels are stored blue first, and this libjpeg-turbo colour space takes them as they
    // lie, with no swapped copy of the row.
    codec.in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so it has to be set before this call; the quality
    // must follow, because the defaults put in tables of their own.
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, kDefaultJpegQuality, TRUE);
    jpeg_start_compress(&codec, TRUE);
    for (std::int32_t y = 0; y < image.height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(image.Row(y));
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    // Buffer and size hold their final values only after jpeg_finish_compress has flushed the
    // output, so the copy cannot be made earlier.
    std::string jpeg(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return jpeg;
}

// Restart markers in the entropy-coded data, in order of appearance.
std::vector<int> RestartNumbers(const std::string& jpeg) {
    const auto parts = FindJpegStreamParts(jpeg);
    std::vector<int> numbers;
    // A stream that cannot be split gives the same empty list as one without markers; callers tell
    // them apart only by the count they expect.
    if (!parts) {
        return numbers;
    }
    for (std::size_t i = parts->entropy_begin; i + 1 < parts->entropy_end; ++i) {
        if (static_cast<std::uint8_t>(jpeg[i]) == 0xFF) {
            const auto next = static_cast<std::uint8_t>(jpeg[i + 1]);
            if (next >= 0xD0 && next <= 0xD7) {
                numbers.push_back(next - 0xD0);
            }
            // Skips the byte after 0xFF so that each pair is read once: FF 00 is a data byte with
            // its stuffing, while FF D3 is a marker and gives 3.
            ++i;
        }
    }
    return numbers;
}

// The painter runs on the finished fixture page before it is parsed and encoded, so both encoders
// see the same changed pixels.
struct StripCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t color;  // 1 grey, 2 colour
    std::function<void(std::vector<std::uint8_t>*)> paint;
};

TEST(JpegStrips, DecodeToThePixelsOfOnePlainCompression) {
    const auto nothing = [](std::vector<std::uint8_t>*) {};
    // Blank areas are placed with regard to the 16-row MCUs of a colour page: a tail from row 320
    // starts on a boundary, while one from 327 leaves the MCU row of 320 to 335 part pattern, part
    // white, so it must not pass for blank.
    const StripCase cases[] = {
        {"pattern everywhere", 301, 517, 2, nothing},
        {"one row of MCUs", 40, 16, 2, nothing},
        {"a single pixel", 1, 1, 2, nothing},
        {"height not a multiple of 16", 67, 1001, 2, nothing},
        {"white tail below a short sheet", 120, 700, 2,
         [](auto* page) { test::FillRows(page, 320, 700, 255); }},
        {"white tail starting inside a row of MCUs", 120, 700, 2,
         [](auto* page) { test::FillRows(page, 327, 700, 255); }},
        {"blank top margin, then black, then pattern", 90, 600, 2,
         [](auto* page) {
             test::FillRows(page, 0, 128, 255);
             test::FillRows(page, 128, 256, 0);
         }},
        {"one blank row of MCUs between pattern", 90, 600, 2,
         [](auto* page) { test::FillRows(page, 160, 176, 255); }},
        {"a whole blank page", 500, 333, 2, [](auto* page) { test::FillRows(page, 0, 333, 255); }},
        {"blank runs of two values taking turns", 64, 800, 2,
         [](auto* page) {
             // White falls on rows 0 to 31, 128 to 159 and so on, value 17 on 64 to 95, 192 to 223
             // and so on. Each run is two rows of MCUs, with two of pattern between, so a blank
             // value comes back after another one was used.
             for (std::int32_t y = 0; y < 800; y += 64) {
                 test::FillRows(page, y, y + 32, y % 128 == 0 ? 255 : 17);
             }
         }},
        {"grey pattern", 203, 611, 1, nothing},
        {"grey with a blank tail", 203, 611, 1,
         [](auto* page) { test::FillRows(page, 400, 611, 255); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> page = test::MakePage(c.width, c.height, c.color);
        c.paint(&page);
        const BmpImage image = test::ParseOrDie(page);
        std::string strips;
        ASSERT_TRUE(EncodeJpeg(image, kDefaultJpegQuality, JpegComponents::kAsPage, &strips));
        const Decoded got = Decode(strips);
        const Decoded want = Decode(PlainJpeg(image, c.color == 2));
        // The sizes are asserted first, so that a wrong shape stops the case with a readable
        // message before the samples are compared.
        ASSERT_EQ(got.width, c.width);
        ASSERT_EQ(got.height, c.height);
        ASSERT_EQ(got.components, c.color == 2 ? 3 : 1);
        EXPECT_TRUE(got.samples == want.samples);

        // A restart marker after every row of MCUs but the last, numbered 0 to 7 in turn.
        const std::int32_t rows_per_mcu = c.color == 2 ? 16 : 8;
        const std::vector<int> restarts = RestartNumbers(strips);
        // Rounds up to whole rows of MCUs, then takes one off for the last: 517 colour rows make
        // 33 and so 32 markers, 611 grey rows make 77 and so 76.
        ASSERT_EQ(restarts.size(),
                  static_cast<std::size_t>((c.height + rows_per_mcu - 1) / rows_per_mcu - 1));
        for (std::size_t i = 0; i < restarts.size(); ++i) {
            ASSERT_EQ(restarts[i], static_cast<int>(i % 8)) << "marker " << i;
        }
    }
}

// Makes every pixel at or right of column `width`, or at or below row
// `height`, white.
void WhiteOutside(std::vector<std::uint8_t>* page, std::int32_t width, std::int32_t height) {
    const BmpImage image = test::ParseOrDie(*page);
    // Comes to 0 at one bit a pixel, which selects the bit loop below; at 8 and 24 bits it is 1
    // and 3 and selects the memset.
    const std::size_t pixel_bytes = image.bits_per_pixel / 8;
    for (std::int32_t y = 0; y < image.height; ++y) {
        // The parsed image points into the vector, so writing through its rows changes the page
        // itself.
        auto* row = const_cast<std::uint8_t*>(image.Row(y));
        const std::int32_t from = y < height ? width : 0;
        for (std::int32_t x = from; x < image.width && pixel_bytes == 0; ++x) {
            row[x / 8] =
                static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));  // index 1: white
        }
        // When the picture is narrower than the page, `from` lies beyond the row's end, as with
        // 230 against 200; the difference would turn negative and become a huge size.
        if (from < image.width && pixel_bytes > 0) {
            std::memset(row + static_cast<std::size_t>(from) * pixel_bytes, 0xFF,
                        static_cast<std::size_t>(image.width - from) * pixel_bytes);
        }
    }
}

// A picture size other than the page's: white beyond the page, the page cut
// where the picture is smaller, exactly as libjpeg would encode the same
// picture made by hand.
TEST(JpegStrips, PictureLargerOrSmallerThanThePage) {
    struct CanvasCase {
        const char* name;
        std::int32_t color;
        JpegComponents components;
        std::int32_t page_width, page_height;
        std::int32_t width, height;
        std::int32_t black_band;  // rows [0, band) of the page black, so they are one value
    };
    // Most page edges fall inside an MCU: 300 rows end 12 rows into one. A picture of 353 rows has
    // a last MCU row with a single real row. The black bands are one value across the page but not
    // across the wider picture, whose columns from 181 on are white.
    const CanvasCase cases[] = {
        {"colour page narrower and shorter", 2, JpegComponents::kAsPage, 181, 300, 200, 353, 0},
        {"colour page with a black band, narrower", 2, JpegComponents::kAsPage, 181, 300, 200, 300,
         64},
        {"colour page cut", 2, JpegComponents::kAsPage, 230, 420, 200, 353, 0},
        {"grey page narrower", 1, JpegComponents::kAsPage, 181, 300, 200, 340, 48},
        {"grey page as three components", 1, JpegComponents::kThree, 181, 300, 200, 340, 0},
        {"black-and-white page narrower", 0, JpegComponents::kThree, 181, 300, 200, 340, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> page = test::MakePage(c.page_width, c.page_height, c.color);
        if (c.black_band > 0) {
            test::FillRows(&page, 0, c.black_band, 0);
        }
        std::string jpeg;
        ASSERT_TRUE(EncodeJpeg(test::ParseOrDie(page), kDefaultJpegQuality, c.components, &jpeg,
                               JpegCanvas{c.width, c.height}));

        // The same picture by hand: the fixture's pattern depends only on
        // the pixel's place, so a larger page holds the smaller one.
        std::vector<std::uint8_t> picture = test::MakePage(c.width, c.height, c.color);
        if (c.black_band > 0) {
            test::FillRows(&picture, 0, c.black_band, 0);
        }
        // Must come after the band, which blackens whole rows of the picture: beyond the page's
        // width those rows have to end up white.
        WhiteOutside(&picture, c.page_width, c.page_height);
        std::string want;
        // The reference uses the same encoder without a canvas; that it agrees with plain libjpeg
        // is what the first test establishes.
        ASSERT_TRUE(
            EncodeJpeg(test::ParseOrDie(picture), kDefaultJpegQuality, c.components, &want));
        const Decoded got = Decode(jpeg);
        EXPECT_EQ(got.width, c.width);
        EXPECT_EQ(got.height, c.height);
        EXPECT_TRUE(got.samples == Decode(want).samples);
    }
}

TEST(JpegStrips, BlankRowsAreEncodedOnce) {
    std::vector<std::uint8_t> page = test::MakePage(200, 1600, 2);
    test::FillRows(&page, 160, 1600, 255);
    std::vector<std::pair<std::int32_t, std::int32_t>> encoded;
    std::mutex lock;
    const BmpImage image = test::ParseOrDie(page);
    // Encodes whatever it is asked with a plain encoder of the real rows.
    const StripEncoder encode = [&](std::int32_t first, std::int32_t end, std::string* jpeg) {
        {
            // The encoder may be called from more than one thread at a time, so the shared list is
            // changed only under the lock.
            std::lock_guard<std::mutex> guard(lock);
            encoded.emplace_back(first, end);
        }
        // Copies only the description of the page, not its pixels. Moving the start to row `first`
        // and shortening the height makes a strip, since the fixture stores its rows top first.
        BmpImage strip = image;
        strip.pixels = image.Row(first);
        strip.height = end - first;
        return EncodeJpeg(strip, kDefaultJpegQuality, JpegComponents::kAsPage, jpeg);
    };
    const UniformMcuRow uniform = [&](std::int32_t mcu_row) -> std::optional<std::uint32_t> {
        // Rows of MCUs from the tenth on cover pixel rows 160 to 1599, just the part painted white
        // above; the answer must agree with the pixels, or the wrong rows would be repeated.
        if (mcu_row < 10) {
            return std::nullopt;
        }
        return 0xFFFFFF;
    };
    std::string jpeg;
    ASSERT_TRUE(EncodeInStrips({1600, 16}, encode, uniform, 2, test::Into(&jpeg)));
    std::int32_t rows = 0;
    for (const auto& [first, end] : encoded) {
        rows += end - first;
    }
    EXPECT_EQ(rows, 160 + 16);  // the pattern, then one blank row of MCUs
    // The height shows that the one blank row of MCUs, encoded once, stands in the stream for all
    // 90 of them.
    EXPECT_EQ(Decode(jpeg).height, 1600);
}

TEST(JpegStrips, FailsWhenAnyStripFails) {
    const UniformMcuRow none = [](std::int32_t) { return std::nullopt; };
    const std::vector<std::uint8_t> page = test::MakePage(64, 640, 2);
    const BmpImage image = test::ParseOrDie(page);
    // The first row, one in the middle and the first row of the last MCU row (640 - 16), so a
    // failure is tried at both ends and between.
    for (const std::int32_t failing_row : {0, 320, 624}) {
        SCOPED_TRACE(failing_row);
        const StripEncoder encode = [&](std::int32_t first, std::int32_t end, std::string* jpeg) {
            // Fails whichever strip holds the row, so the test does not depend on how the page is
            // divided.
            if (first <= failing_row && failing_row < end) {
                return false;
            }
            BmpImage strip = image;
            strip.pixels = image.Row(first);
            strip.height = end - first;
            return EncodeJpeg(strip, kDefaultJpegQuality, JpegComponents::kAsPage, jpeg);
        };
        std::string jpeg;
        EXPECT_FALSE(EncodeInStrips({640, 16}, encode, none, 2, test::Into(&jpeg)));
    }
    std::string jpeg;
    // Reports success yet delivers bytes with no JPEG structure, so the failure has to come from
    // looking at the strip itself.
    const StripEncoder garbage = [](std::int32_t, std::int32_t, std::string* out) {
        *out = "not a JPEG stream";
        return true;
    };
    EXPECT_FALSE(EncodeInStrips({640, 16}, garbage, none, 2, test::Into(&jpeg)));
    EXPECT_FALSE(EncodeInStrips({70000, 16}, garbage, none, 2,
                                test::Into(&jpeg)));  // taller than JPEG allows
}

TEST(JpegStrips, StreamPartsRejectTruncatedAndForeignData) {
    const std::vector<std::uint8_t> page = test::MakePage(32, 32, 2);
    std::string jpeg;
    ASSERT_TRUE(
        EncodeJpeg(test::ParseOrDie(page), kDefaultJpegQuality, JpegComponents::kAsPage, &jpeg));
    const auto parts = FindJpegStreamParts(jpeg);
    ASSERT_TRUE(parts.has_value());
    // The height is stored in two bytes, high byte first, so 32 stands in the second one.
    EXPECT_EQ(static_cast<std::uint8_t>(jpeg[parts->height_at + 1]), 32);
    EXPECT_LT(parts->entropy_begin, parts->entropy_end);
    // The entropy-coded data stops right before the two-byte end marker FF D9.
    EXPECT_EQ(parts->entropy_end, jpeg.size() - 2);
    EXPECT_FALSE(FindJpegStreamParts(jpeg.substr(0, jpeg.size() - 1)));
    // A proper end marker does not make up for the headers and scan lost by cutting the stream at
    // 20 bytes.
    EXPECT_FALSE(FindJpegStreamParts(jpeg.substr(0, 20) + "\xFF\xD9"));
    EXPECT_FALSE(FindJpegStreamParts(""));
    EXPECT_FALSE(FindJpegStreamParts("\xFF\xD8\xFF\xD9"));
}

}  // namespace
}  // namespace brelvin
