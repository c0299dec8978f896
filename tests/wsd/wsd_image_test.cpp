// The pictures a network scanner sends, decoded: DIBs of every layout a
// device writes, and the ones whose sizes do not add up.
#include <gtest/gtest.h>

#include <tiffio.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "wsd_image.h"

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

#include "test_jpeg.h"

namespace brelvin::drivers {
namespace {

void Put32(std::string* b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}
void Put16(std::string* b, std::uint16_t v) {
    b->push_back(static_cast<char>(v & 0xFF));
    b->push_back(static_cast<char>(v >> 8));
}

// A DIB header (40 bytes) of `width` x `height` (negative: top-down).
std::string Header(std::int32_t width, std::int32_t height, std::uint16_t bits,
                   std::uint32_t colours = 0) {
    std::string b;
    Put32(&b, 40);
    Put32(&b, static_cast<std::uint32_t>(width));
    Put32(&b, static_cast<std::uint32_t>(height));
    Put16(&b, 1);
    Put16(&b, bits);
    Put32(&b, 0);
    Put32(&b, 0);
    Put32(&b, 0);
    Put32(&b, 0);
    Put32(&b, colours);
    Put32(&b, 0);
    return b;
}

TEST(WsdImage, DibLayouts) {
    // 2 x 2, 24 bits, bottom-up: the first row in the file is the bottom.
    std::string bottom_up = Header(2, 2, 24);
    bottom_up += std::string(
        "\x00\x00\xff"
        "\x00\xff\x00"
        "\x00\x00",
        8);  // red, green
    bottom_up += std::string(
        "\xff\x00\x00"
        "\xff\xff\xff"
        "\x00\x00",
        8);  // blue, white
    std::string error;
    auto raster = DecodeImage(bottom_up, /*colour=*/true, &error);
    ASSERT_TRUE(raster) << error;
    EXPECT_EQ(raster->width, 2);
    EXPECT_EQ(raster->pixels, (std::vector<std::uint8_t>{0, 0, 255, 255, 255, 255,  // top
                                                         255, 0, 0, 0, 255, 0}));

    // The same with a file header and top-down rows.
    std::string file = "BM";
    Put32(&file, 0);
    Put32(&file, 0);
    Put32(&file, 54);
    file += Header(2, -2, 24) + bottom_up.substr(40);
    raster = DecodeImage(file, true, &error);
    ASSERT_TRUE(raster) << error;
    EXPECT_EQ(raster->pixels[0], 255);  // red first now

    // 1 bit with its two-colour palette: bit 1 is white here.
    std::string one_bit = Header(3, 1, 1, 2);
    one_bit += std::string(
        "\x00\x00\x00\x00"
        "\xff\xff\xff\x00",
        8);
    one_bit += std::string("\xa0\x00\x00\x00", 4);  // 1 0 1
    raster = DecodeImage(one_bit, /*colour=*/false, &error);
    ASSERT_TRUE(raster) << error;
    EXPECT_EQ(raster->pixels, (std::vector<std::uint8_t>{255, 0, 255}));
}

// The bytes of a TIFF that libtiff writes, `write` setting its fields and
// rows.
std::string TiffWrittenBy(const std::function<void(TIFF*)>& write) {
    char path[] = "/tmp/brelvin-tiff-XXXXXX";
    const int fd = ::mkstemp(path);
    ::close(fd);
    TIFF* tiff = TIFFOpen(path, "w");
    write(tiff);
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    return bytes;
}

// A 3 x 2 TIFF written by libtiff with `compression`, rows red, green, blue /
// white, black, grey.
std::string Tiff(std::uint16_t compression) {
    return TiffWrittenBy([compression](TIFF* tiff) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 3u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
        unsigned char rows[2][9] = {{255, 0, 0, 0, 255, 0, 0, 0, 255},
                                    {255, 255, 255, 0, 0, 0, 128, 128, 128}};
        TIFFWriteScanline(tiff, rows[0], 0, 0);
        TIFFWriteScanline(tiff, rows[1], 1, 0);
    });
}

TEST(WsdImage, TiffPagesInAnyCompression) {
    for (const int compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE}) {
        std::string error;
        const auto raster =
            DecodeImage(Tiff(static_cast<std::uint16_t>(compression)), /*colour=*/true, &error);
        ASSERT_TRUE(raster) << compression << " " << error;
        EXPECT_EQ(raster->width, 3);
        EXPECT_EQ(raster->height, 2);
        EXPECT_EQ(raster->pixels, (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255,
                                                             255, 255, 0, 0, 0, 128, 128, 128}));
    }
    std::string error;
    const std::string whole = Tiff(COMPRESSION_NONE);
    EXPECT_FALSE(DecodeImage(whole.substr(0, whole.size() / 2), true, &error));
    EXPECT_FALSE(error.empty());
}

// A grey TIFF of `width` x `height`, deflated, row y of value y % 251,
// stored in `orientation`'s order.
std::string GreyTiff(std::uint32_t width, std::uint32_t height, std::uint16_t orientation) {
    return TiffWrittenBy([=](TIFF* tiff) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16u);
        std::vector<unsigned char> row(width);
        const bool bottom_up = orientation == ORIENTATION_BOTLEFT;
        for (std::uint32_t stored = 0; stored < height; ++stored) {
            const std::uint32_t y = bottom_up ? height - 1 - stored : stored;
            std::fill(row.begin(), row.end(), static_cast<unsigned char>(y % 251));
            TIFFWriteScanline(tiff, row.data(), stored, 0);
        }
    });
}

// libtiff hands pictures over as four bytes a pixel: the largest page a
// job asks for (A3 at 600 dpi) is still taken, read band by band, and the
// bands land in order whichever way the rows are stored.
TEST(WsdImage, TiffPagesAsLargeAsAJobAsksForInEitherRowOrder) {
    struct Case {
        std::uint32_t width, height;
        std::uint16_t orientation;
    };
    for (const Case& c : {Case{7016, 9922, ORIENTATION_TOPLEFT}, Case{5, 150, ORIENTATION_TOPLEFT},
                          Case{5, 150, ORIENTATION_BOTLEFT}}) {
        SCOPED_TRACE(std::to_string(c.height) + " rows, orientation " +
                     std::to_string(c.orientation));
        std::string error;
        const auto raster = DecodeImage(GreyTiff(c.width, c.height, c.orientation), false, &error);
        ASSERT_TRUE(raster) << error;
        ASSERT_EQ(raster->width, static_cast<int>(c.width));
        ASSERT_EQ(raster->height, static_cast<int>(c.height));
        int wrong_rows = 0;
        for (std::uint32_t y = 0; y < c.height; ++y) {
            const std::uint8_t* row = raster->pixels.data() + static_cast<std::size_t>(y) * c.width;
            wrong_rows += row[0] != y % 251 || row[c.width - 1] != y % 251;
        }
        EXPECT_EQ(wrong_rows, 0);
    }
}

TEST(WsdImage, SizesThatDoNotAddUpAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"rows beyond the data", Header(100, 100, 24) + std::string(100, '\0')},
        {"too wide", Header(70000, 1, 24) + std::string(210000, '\0')},
        {"a palette beyond the data", Header(1, 1, 8, 256)},
        {"a palette larger than 1 bit allows", Header(1, 1, 1, 3) + std::string(20, '\0')},
        {"compressed",
         [] {
             std::string h = Header(1, 1, 24);
             h[16] = 1;
             return h + std::string(4, '\0');
         }()},
        {"a header that claims more than there is",
         [] {
             std::string h = Header(1, 1, 24);
             h[0] = static_cast<char>(0xFF);
             return h + std::string(4, '\0');
         }()},
        {"a JPEG cut short", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10)},
        {"a PNG cut short", std::string("\x89PNG\r\n\x1a\n\x00\x00", 10)},
        {"something else", "GIF89a"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(DecodeImage(c.bytes, true, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// A progressive grey JPEG of 16 x 16 pixels written as `scans` (or the
// library's own progression), its frame header then made to declare
// `width` x `height`.
std::string ProgressiveJpeg(unsigned width, unsigned height,
                            const std::vector<jpeg_scan_info>& scans = {}) {
    std::string bytes =
        test::EncodeTestJpeg({.width = 16,
                              .height = 16,
                              .components = 1,
                              .space = JCS_GRAYSCALE,
                              .progressive = true,
                              .scans = scans,
                              .fill = [](int, unsigned char* row) { std::fill_n(row, 16, 128); }});
    const auto frame = bytes.find("\xff\xc2");
    EXPECT_NE(frame, std::string::npos);
    bytes[frame + 5] = static_cast<char>(height >> 8);
    bytes[frame + 6] = static_cast<char>(height & 0xFF);
    bytes[frame + 7] = static_cast<char>(width >> 8);
    bytes[frame + 8] = static_cast<char>(width & 0xFF);
    return bytes;
}

long PeakMemoryKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A few hundred bytes may declare a picture of gigabytes: it is refused on
// its header, before the decoder sets up its buffers.
TEST(WsdImage, AHugeDeclaredJpegIsRefusedBeforeItCostsMemory) {
    const std::string huge = ProgressiveJpeg(16000, 16000);
    EXPECT_LT(huge.size(), 400u);
    const long before = PeakMemoryKiB();
    std::string error;
    EXPECT_FALSE(DecodeImage(huge, false, &error));
    EXPECT_NE(error.find("16000 x 16000 pixels refused"), std::string::npos) << error;
    EXPECT_FALSE(DecodeImage(huge, true, &error));
    EXPECT_LT(PeakMemoryKiB() - before, 64 * 1024) << "KiB taken by a refused picture";

    // The same file at its true size decodes.
    const auto small = DecodeImage(ProgressiveJpeg(16, 16), false, &error);
    ASSERT_TRUE(small) << error;
    EXPECT_EQ(small->width, 16);
}

// Every scan of a progressive JPEG is a pass over the whole picture: a file
// of endless scans is stopped.
TEST(WsdImage, AProgressiveJpegOfEndlessScansIsStopped) {
    const auto refined = [](int last_ac_bit_scans) {
        std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 1}, {1, {0}, 0, 0, 1, 0}};
        for (int k = 1; k < 64 && static_cast<int>(scans.size()) < last_ac_bit_scans; ++k) {
            scans.push_back({1, {0}, k, k, 0, 2});
            scans.push_back({1, {0}, k, k, 2, 1});
            scans.push_back({1, {0}, k, k, 1, 0});
        }
        return scans;
    };
    std::string error;
    const auto many = refined(150);
    ASSERT_GT(many.size(), 100u);
    EXPECT_FALSE(DecodeImage(ProgressiveJpeg(16, 16, many), false, &error));
    EXPECT_NE(error.find("scans refused"), std::string::npos) << error;
    // What encoders write passes.
    const auto few = refined(40);
    EXPECT_TRUE(DecodeImage(ProgressiveJpeg(16, 16, few), false, &error)) << error;
}

}  // namespace
}  // namespace brelvin::drivers
