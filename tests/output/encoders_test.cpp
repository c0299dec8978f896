// Pages written by each encoder and read back with the format's own library.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "imaging/jpeg_writer.h"
#include "independent_readers.h"
#include "output/bmp_writer.h"
#include "output/gif_writer.h"
#include "output/jpg_page_writer.h"
#include "output/page_formats.h"
#include "output/png_writer.h"
#include "output/tiff_writer.h"
#include "page_fixture.h"
#include "test_support.h"

namespace brelvin {
namespace {

// The common form in which the four Read functions below hand back a page, so that MaxError and
// WrongBlackAndWhite can compare every format with the test pattern in the same way. Rows run from
// the top down without padding: sample c of pixel (x, y) is at (y * width + x) * 3 + c. A reader
// that cannot open its file returns the default, 0 by 0, which the size checks of the round-trip
// test catch before any pixel is looked at.
struct Decoded {
    int width = 0;
    int height = 0;
    // What the file itself stores, 1 for grey and 3 for colour, although rgb holds three samples a
    // pixel either way.
    int components = 0;
    std::vector<std::uint8_t> rgb;  // always 3 bytes a pixel
};

// Uses libpng's simplified interface: the header is read first, then the wanted output format is
// set, and the library expands grey and 1-bit pages to RGB itself.
Decoded ReadPng(const std::string& path) {
    Decoded d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return d;
    }
    // Taken before the next line overwrites format, which until then describes the file.
    d.components = (image.format & PNG_FORMAT_FLAG_COLOR) ? 3 : 1;
    image.format = PNG_FORMAT_RGB;
    // The size follows from format, so it is computed after the switch to RGB: 61 x 37 pixels need
    // 61 * 3 * 37 = 6771 bytes.
    d.rgb.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, d.rgb.data(), 0, nullptr);
    d.width = static_cast<int>(image.width);
    d.height = static_cast<int>(image.height);
    return d;
}

// Decodes with libjpeg, whose calls must come in this order: header, output settings, start, rows,
// finish.
Decoded ReadJpeg(const std::string& path) {
    Decoded d;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return d;
    }
    jpeg_decompress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&codec);
    jpeg_stdio_src(&codec, file);
    jpeg_read_header(&codec, TRUE);
    d.components = codec.num_components;
    // Must stand between jpeg_read_header, which sets a default, and jpeg_start_decompress, which
    // acts on it. Without it a grey JPEG would give one byte a pixel, and the buffer below is laid
    // out for three.
    codec.out_color_space = JCS_RGB;
    jpeg_start_decompress(&codec);
    d.width = static_cast<int>(codec.output_width);
    d.height = static_cast<int>(codec.output_height);
    d.rgb.resize(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) * 3);
    while (codec.output_scanline < codec.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the target row is worked out afresh
        // from it on every pass.
        JSAMPROW row = d.rgb.data() + static_cast<std::size_t>(codec.output_scanline) *
                                          static_cast<std::size_t>(d.width) * 3;
        jpeg_read_scanlines(&codec, &row, 1);
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    std::fclose(file);
    return d;
}

// Accepts only a file with exactly one image. DGifSlurp decodes it whole, so the raster below is
// already one palette index a pixel.
Decoded ReadGif(const std::string& path) {
    Decoded d;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount != 1) {
        return d;
    }
    const SavedImage& image = gif->SavedImages[0];
    // An image's own colour map takes precedence over the one shared by the whole file.
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    d.width = image.ImageDesc.Width;
    d.height = image.ImageDesc.Height;
    // A GIF's pixels are palette colours and it has no grey form, so this is fixed, and the table
    // below expects 3 in every colour mode.
    d.components = 3;
    for (int i = 0; i < d.width * d.height; ++i) {
        const GifColorType c = map->Colors[image.RasterBits[i]];
        d.rgb.insert(d.rgb.end(), {c.Red, c.Green, c.Blue});
    }
    DGifCloseFile(gif, &error);
    return d;
}

// Reads through the project's own ParseBmp rather than an outside library; the outside readers get
// their turn in EveryReaderOfTheFormatGivesBackThePage.
Decoded ReadBmpFile(const std::string& path) {
    Decoded d;
    const std::string bytes = test::ReadFile(path);
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    const auto image = ParseBmp(data.data(), data.size(), nullptr);
    if (!image || image->top_down) {  // the file must be bottom-up
        return d;
    }
    d.width = image->width;
    d.height = image->height;
    // 8-bit and 1-bit pages both count as one component.
    d.components = image->bits_per_pixel == 24 ? 3 : 1;
    for (int y = 0; y < d.height; ++y) {
        const std::uint8_t* row = image->Row(y);
        for (int x = 0; x < d.width; ++x) {
            if (image->bits_per_pixel == 24) {
                // BMP stores blue first, so the three bytes are turned round into red, green,
                // blue.
                d.rgb.insert(d.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
            } else {
                // In a 1-bit row the leftmost pixel is the highest bit: x = 10 lies in byte 1,
                // shifted right by 7 - 2 = 5.
                const std::uint32_t index =
                    image->bits_per_pixel == 8
                        ? row[x]
                        : (static_cast<std::uint32_t>(row[x / 8]) >> (7 - x % 8)) & 1u;
                // The index alone does not say black or white; the file's palette does.
                const std::uint8_t grey = image->PaletteGrey(index);
                d.rgb.insert(d.rgb.end(), {grey, grey, grey});
            }
        }
    }
    return d;
}

// Largest difference of any sample from the test pattern.
int MaxError(const Decoded& d, std::int32_t color) {
    // An image without pixels leaves this at 0 and would look perfect, so callers check the size
    // first.
    int worst = 0;
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            std::uint8_t expected[3];
            test::ExpectedRgb(color, x, y, expected);
            for (int c = 0; c < 3; ++c) {
                const auto at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) +
                                 static_cast<std::size_t>(x)) *
                                    3 +
                                static_cast<std::size_t>(c);
                worst = std::max(worst, std::abs(d.rgb[at] - expected[c]));
            }
        }
    }
    return worst;
}

// Pixels whose grey, thresholded at the middle, is not the black or white
// of the black-and-white test pattern.
int WrongBlackAndWhite(const Decoded& d) {
    int wrong = 0;
    for (int y = 0; y < d.height; ++y) {
        for (int x = 0; x < d.width; ++x) {
            std::uint8_t expected[3];
            test::ExpectedRgb(0, x, y, expected);
            const std::size_t at =
                (static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) +
                 static_cast<std::size_t>(x)) *
                3;
            // The three samples are averaged because a JPEG with colour components may decode a
            // grey pixel to slightly unequal values.
            const int grey = (d.rgb[at] + d.rgb[at + 1] + d.rgb[at + 2]) / 3;
            // Adds 1 when the two sides disagree: grey 120 where 255 is expected counts, grey 131
            // does not.
            wrong += (grey >= 128) != (expected[0] == 255);
        }
    }
    return wrong;
}

// A lossy format's black and white: every pixel on the right side of the
// middle grey, however the edges ring.
constexpr int kByThreshold = -1;

// One row of the round-trip table: a writer, the reader that undoes it, and what may differ
// afterwards. Both arrays are indexed directly by the colour mode, so their order must stay 0, 1,
// 2.
struct Format {
    const char* name;
    int (*write)(const BmpImage&, std::FILE*);
    Decoded (*read)(const std::string&);
    int max_error[3];  // by colour mode 0, 1, 2; kByThreshold: WrongBlackAndWhite is 0
    int components[3];
};

// Fixes the quality so that WriteJpegFile fits the two-argument pointer in Format. Grey and
// black-and-white pages stay at one component here, unlike with WriteJpegAsColourPage.
int WriteJpeg75(const BmpImage& image, std::FILE* file) {
    return WriteJpegFile(image, file, kDefaultJpegQuality);
}

// The default JPEG of colour pages and documents always has three components.
int WriteJpegAsColourPage(const BmpImage& image, std::FILE* file) {
    return WriteDefaultJpeg(image, file);
}

// Runs a writer on a file made by test::WriteNewFile and passes on the result, where the tests
// take 0 as success.
int WriteAt(const std::string& path, int (*write)(const BmpImage&, std::FILE*),
            const BmpImage& image) {
    return test::WriteNewFile(path, [&](std::FILE* file) { return write(image, file); });
}

TEST(Encoders, PagesSurviveTheRoundTrip) {
    // The lossless formats must match exactly. GIF does too in modes 0 and 1, since their greys
    // fit in 256 palette entries; only its colour page is reduced.
    const Format formats[] = {
        {"png", WritePngFile, ReadPng, {0, 0, 0}, {1, 1, 3}},
        {"bmp", WriteBmpFile, ReadBmpFile, {0, 0, 0}, {1, 1, 3}},
        {"gif", WriteGifFile, ReadGif, {0, 0, 48}, {3, 3, 3}},
        {"jpg", WriteJpeg75, ReadJpeg, {kByThreshold, 40, 80}, {1, 1, 3}},
        {"jpg", WriteJpegAsColourPage, ReadJpeg, {kByThreshold, 40, 80}, {3, 3, 3}},
    };
    test::TempDir dir;
    for (const auto& f : formats) {
        for (const std::int32_t color : {0, 1, 2}) {
            SCOPED_TRACE(std::string(f.name) + " colour mode " + std::to_string(color));
            // The odd size exercises incomplete units: 61 one-bit pixels take 8 bytes with 3 bits
            // unused, a colour row of 183 bytes is padded to 184 in a BMP, and neither side is a
            // multiple of JPEG's 8-pixel block.
            const auto page = test::MakePage(61, 37, color);
            const std::string path = dir / (std::string("page.") + f.name);
            ASSERT_EQ(WriteAt(path, f.write, test::ParseOrDie(page)), 0);
            const Decoded d = f.read(path);
            ASSERT_EQ(d.width, 61);
            ASSERT_EQ(d.height, 37);
            EXPECT_EQ(d.components, f.components[color]);
            if (f.max_error[color] == kByThreshold) {
                EXPECT_EQ(WrongBlackAndWhite(d), 0);
            } else {
                EXPECT_LE(MaxError(d, color), f.max_error[color]);
            }
        }
    }
}

// Gives SaveTiffPage the two-argument shape that WriteAt and the table below take.
int WriteTiff(const BmpImage& image, std::FILE* file) {
    return SaveTiffPage(image, file);
}

// The largest and the mean difference of the samples of an independent
// reader's image from the test pattern.
struct Errors {
    int largest = 0;
    double mean = 0;
};
Errors ErrorsOf(const test::Raster& image, std::int32_t color) {
    Errors errors;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t expected[3];
            test::ExpectedRgb(color, x, y, expected);
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(image.At(x, y)[c] - expected[c]);
                errors.largest = std::max(errors.largest, d);
                errors.mean += d;
            }
        }
    }
    // Turns the sum into a mean per sample, 6771 of them for a 61 x 37 page. The caller has
    // already asserted the size, so the divisor is not zero.
    errors.mean /= 3.0 * image.width * image.height;
    return errors;
}

// Every page file, as the viewers users have read it: each reader of the
// format accepts it, and each decoder gives back the page.
TEST(Encoders, EveryReaderOfTheFormatGivesBackThePage) {
    const struct {
        const char* extension;
        int (*write)(const BmpImage&, std::FILE*);
        int largest_error[3];  // by colour mode 0, 1, 2
        // Holds in every colour mode, besides the largest error. For JPEG it is the only real
        // limit, as no sample can differ by more than 255.
        double mean_error;
    } formats[] = {
        {"png", WritePngFile, {0, 0, 0}, 0},
        {"bmp", WriteBmpFile, {0, 0, 0}, 0},
        {"tif", WriteTiff, {0, 0, 0}, 0},
        {"gif", WriteGifFile, {0, 0, 48}, 12},  // 256 colours for a page of thousands
        // The pattern's sharp steps ring in JPEG; on average it stays close.
        {"jpg", WriteJpegAsColourPage, {255, 255, 255}, 8},
    };
    test::TempDir dir;
    for (const auto& f : formats) {
        for (const std::int32_t color : {0, 1, 2}) {
            // Wide enough for 1-bit rows of several bytes, tall enough for
            // the PNG writer to compress the page in two parts.
            for (const auto& [width, height] : {std::pair{61, 37}, std::pair{203, 600}}) {
                SCOPED_TRACE(std::string(f.extension) + " colour mode " + std::to_string(color) +
                             " " + std::to_string(width) + "x" + std::to_string(height));
                const auto page = test::MakePage(width, height, color);
                const std::string path = dir / (std::string("page.") + f.extension);
                ASSERT_EQ(WriteAt(path, f.write, test::ParseOrDie(page)), 0);
                const auto verdicts = test::JudgeImage(path);
                EXPECT_EQ(test::Problems(verdicts), "");
                for (const auto& v : verdicts) {
                    // A reader that gives no image has nothing to compare; any complaint it had is
                    // already in Problems above.
                    if (!v.image) {
                        continue;
                    }
                    SCOPED_TRACE(v.reader);
                    ASSERT_EQ(v.image->width, width);
                    ASSERT_EQ(v.image->height, height);
                    const Errors errors = ErrorsOf(*v.image, color);
                    EXPECT_LE(errors.largest, f.largest_error[color]);
                    EXPECT_LE(errors.mean, f.mean_error);
                }
            }
        }
    }
}

// A colour page reduced to 256 colours: paper stays white and the palette
// does not shift the page's colours; a page of few colours keeps them.
TEST(GifWriter, PaletteKeepsWhiteAndTheColours) {
    test::TempDir dir;
    // White paper with a band of many colours (more than 256).
    auto bytes = test::MakePage(300, 200, 2);
    // The parsed page points into bytes instead of holding a copy, so the edits below change what
    // WriteGifFile sees. bytes must not be resized or destroyed while page is in use.
    const auto page = test::ParseOrDie(bytes);
    for (std::int32_t y = 0; y < page.height; ++y) {
        // Row gives a read-only pointer; its offset into bytes yields a writable one to the same
        // row, whichever way up the rows are stored.
        std::uint8_t* row = bytes.data() + (page.Row(y) - bytes.data());
        if (y >= 50 && y < 100) {
            continue;  // the band keeps the test pattern
        }
        std::fill(row, row + 3 * page.width, 255);
    }
    ASSERT_EQ(WriteAt(dir / "many.gif", WriteGifFile, page), 0);
    // Few colours: white, black and pure red.
    auto few_bytes = test::MakePage(64, 64, 2);
    const auto few = test::ParseOrDie(few_bytes);
    for (std::int32_t y = 0; y < few.height; ++y) {
        std::uint8_t* row = few_bytes.data() + (few.Row(y) - few_bytes.data());
        for (std::int32_t x = 0; x < few.width; ++x) {
            // In BMP order, blue first, so {0, 0, 255} is pure red; the rgb table used for
            // checking below lists it as {255, 0, 0}.
            const std::uint8_t blue_green_red[3][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 255}};
            // Makes diagonal stripes: pixel (1, 1) takes entry 2, red.
            std::copy(blue_green_red[(x + y) % 3], blue_green_red[(x + y) % 3] + 3, row + 3 * x);
        }
    }
    ASSERT_EQ(WriteAt(dir / "few.gif", WriteGifFile, few), 0);

    for (const char* name : {"many.gif", "few.gif"}) {
        SCOPED_TRACE(name);
        const auto verdicts = test::JudgeImage(dir / name);
        EXPECT_EQ(test::Problems(verdicts), "");
        for (const auto& v : verdicts) {
            if (!v.image) {
                continue;
            }
            SCOPED_TRACE(v.reader);
            const test::Raster& image = *v.image;
            if (std::string(name) == "few.gif") {
                const std::uint8_t rgb[3][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}};
                for (int y = 0; y < image.height; ++y) {
                    for (int x = 0; x < image.width; ++x) {
                        // Three colours fit the palette easily, so no tolerance is allowed.
                        ASSERT_EQ(std::memcmp(image.At(x, y), rgb[(x + y) % 3], 3), 0)
                            << x << "," << y;
                    }
                }
                continue;
            }
            // Row 0 lies above the band, so this pixel is paper and must be exactly white.
            EXPECT_EQ(std::memcmp(image.At(0, 0), "\xFF\xFF\xFF", 3), 0)
                << int(image.At(0, 0)[0]) << " " << int(image.At(0, 0)[1]) << " "
                << int(image.At(0, 0)[2]);
            // The band's colours are not pulled towards black: on average
            // they keep their level.
            double shift = 0;
            for (int y = 50; y < 100; ++y) {
                for (int x = 0; x < image.width; ++x) {
                    std::uint8_t expected[3];
                    test::ExpectedRgb(2, x, y, expected);
                    for (int c = 0; c < 3; ++c) {
                        // Signed on purpose: errors up and down cancel out, and only a drift of
                        // the whole band in one direction remains.
                        shift += image.At(x, y)[c] - expected[c];
                    }
                }
            }
            // The band has 50 * 300 * 3 = 45000 samples, so the average may drift by less than one
            // level either way.
            EXPECT_LT(std::abs(shift / (50.0 * image.width * 3)), 1.0);
        }
    }
}

// A full disk is a failure of every page writer, found at the end of its
// bytes at the latest: none reports a page it could not write as saved.
TEST(Encoders, EveryPageWriterReportsAFullDisk) {
    const auto bytes = test::MakePage(64, 64, 2);
    const auto page = test::ParseOrDie(bytes);
    const std::string name = "/dev/full";
    // Walks the type numbers and skips those with no format or no writer of their own.
    for (std::int32_t type = 0; type <= 10; ++type) {
        const PageFormat* format = FindPageFormat(type);
        if (format == nullptr || format->write == nullptr) {
            continue;
        }
        SCOPED_TRACE(std::string(format->extension));
        // Linux lets this device be opened, but writes to it fail as on a full disk. stdio
        // buffers, so a small page may meet the error only when flushed. The writer has to bring
        // that out before it returns, because the result is checked ahead of fclose.
        std::FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        EXPECT_NE(format->write(PageToWrite{page, name, 2, type}, full), 0);
        std::fclose(full);
    }
}

TEST(TiffWriter, TagsRowsAndResolution) {
    // Silences libtiff's warnings; the setting is global and stays in force for later tests in the
    // same program.
    TIFFSetWarningHandler(nullptr);
    test::TempDir dir;
    const struct {
        std::int32_t color, width, dpi;
        std::uint16_t bits, samples, photometric;
        // Bytes in one unpadded row: 61 * 3 = 183 for colour, 61 for grey, and 2481 / 8 rounded up
        // to 311 for 1-bit.
        std::int32_t scanline;
    } cases[] = {{2, 61, 300, 8, 3, PHOTOMETRIC_RGB, 183},
                 {1, 61, 200, 8, 1, PHOTOMETRIC_MINISBLACK, 61},
                 {0, 2481, 75, 1, 1, PHOTOMETRIC_MINISBLACK, 311}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        const auto bytes = test::MakePage(c.width, 5, c.color, c.dpi);
        const BmpImage page = test::ParseOrDie(bytes);
        const std::string path = dir / "page.tif";
        ASSERT_EQ(WriteAt(path, WriteTiff, page), 0);
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        // Everything starts at 0 because TIFFGetField leaves its target alone when a tag is
        // absent; no value expected below is 0, so a missing tag fails its check.
        std::uint32_t w = 0, h = 0, subfile = 0;
        std::uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, unit = 0, fill = 0;
        std::uint16_t page_number = 0, page_count = 0;
        float xres = 0, yres = 0;
        // Will point to memory owned by the open file: it must be compared before TIFFClose and
        // not freed.
        char* name = nullptr;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres);
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres);
        TIFFGetField(tiff, TIFFTAG_FILLORDER, &fill);
        TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &subfile);
        // This tag carries two values, the page's number and the page count, so it takes two
        // targets.
        TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page_number, &page_count);
        TIFFGetField(tiff, TIFFTAG_PAGENAME, &name);
        EXPECT_EQ(w, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(h, 5u);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(compression, COMPRESSION_LZW);
        EXPECT_EQ(unit, RESUNIT_INCH);
        EXPECT_EQ(xres, static_cast<float>(c.dpi));
        EXPECT_EQ(yres, static_cast<float>(c.dpi));
        EXPECT_EQ(fill, FILLORDER_MSB2LSB);
        EXPECT_EQ(subfile, static_cast<std::uint32_t>(FILETYPE_PAGE));
        EXPECT_EQ(page_number, 1);
        EXPECT_EQ(page_count, 1);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "Page 1");
        EXPECT_EQ(TIFFScanlineSize(tiff), c.scanline);
        // The first row is the top of the page, in red-green-blue order.
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
        ASSERT_EQ(TIFFReadScanline(tiff, row.data(), 0, 0), 1);
        const std::uint8_t* top = page.Row(0);
        // The page in memory is blue first and the TIFF red first, so the outer two samples change
        // places.
        if (c.color == 2) {
            EXPECT_EQ(row[0], top[2]);
            EXPECT_EQ(row[2], top[0]);
        } else {
            // Grey and 1-bit rows must be byte for byte the same. The length is the TIFF's, 311
            // bytes in the 1-bit case, which leaves out the last byte of the 312-byte BMP row.
            EXPECT_EQ(std::memcmp(row.data(), top, row.size()), 0);
        }
        TIFFClose(tiff);
    }
}

// Each pixels-per-metre value, times 0.0254, falls just short of its dpi: 2952 gives 74.98 and
// 11811 gives 299.9994. Cutting off the fraction alone would give 74 and 299 instead of 75 and
// 300.
TEST(TiffWriter, ResolutionRuleAddsOne) {
    const std::pair<int, int> cases[] = {
        {2952, 75}, {5905, 150}, {7873, 200}, {11811, 300}, {23622, 600}};
    for (const auto& [ppm, dpi] : cases) {
        EXPECT_EQ(codec::TiffResolution(ppm), dpi) << ppm;
    }
}

}  // namespace
}  // namespace brelvin
