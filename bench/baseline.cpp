// The unavoidable cost of a job: the simulated device's pages, drawn line by
// line with the device's own renderer, encoded straight through the image
// libraries with the settings Brelvin uses, with nothing else around them.
// bench/formats.sh sets Brelvin's end-to-end time against this.
//
//   brelvin_bench_baseline CASE DPI PAGES OUTPUT_FOLDER
//     CASE: jpg | jpg-grey | png | tiff | pdf-single | pdf-multi | ofd
//   brelvin_bench_baseline png-settings DPI
//     libpng's default settings against the ones the PNG writer uses.
//
// Prints "<seconds per page> <seconds per page spent drawing>".
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include "output/png_writer.h"
#include "platform/output_file.h"
#include "sim_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time, not processor time, so waiting for the disk counts too. The steady clock keeps a
// difference from jumping when the system time is set.
double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Whoever fills a page keeps rows at width * height * components bytes; Row relies on that and
// checks no bounds.
struct Page {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int components = 3;
    std::vector<std::uint8_t> rows;  // top row first, no padding
    const std::uint8_t* Row(std::int32_t y) const {
        // Each factor is widened before multiplying, so the offset of a late row in a large page
        // is not computed in 32 bits.
        return rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(components);
    }
};

// A4 at `dpi`, as the push command asks for it (9921 x 14031 in 1/1200 inch).
// The page's memory is reused from page to page.
void DrawPage(int number, int dpi, bool grey, Page& page) {
    // The division drops the fraction: at 300 dpi, 2480.25 by 3507.75 becomes 2480 x 3507 pixels.
    // The LL constants keep the product in 64 bits.
    page.width = static_cast<std::int32_t>(9921LL * dpi / 1200);
    page.height = static_cast<std::int32_t>(14031LL * dpi / 1200);
    page.components = grey ? 1 : 3;
    // Resizing to the same size allocates nothing and leaves the previous page's bytes, which the
    // loop below then overwrites row by row. A 300-dpi colour page takes 2480 * 3507 * 3 =
    // 26,092,080 bytes.
    page.rows.resize(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height) *
                     static_cast<std::size_t>(page.components));
    brelvin::sim::PageRenderer renderer(brelvin::sim::Picture::kDocument, number, page.width, dpi,
                                        dpi);
    for (std::int32_t y = 0; y < page.height; ++y) {
        // The mode, 1 for grey and 2 for colour, has to match components, which sets the distance
        // between rows.
        renderer.RenderLine(y, grey ? 1 : 2,
                            page.rows.data() + static_cast<std::size_t>(y) *
                                                   static_cast<std::size_t>(page.width) *
                                                   static_cast<std::size_t>(page.components));
    }
}

// For a caller that needs a single page; the job loop in main uses the other overload to keep its
// buffer.
Page DrawPage(int number, int dpi, bool grey) {
    Page page;
    DrawPage(number, dpi, grey, page);
    return page;
}

// Compresses the page to a complete JPEG in memory. The standard error manager prints a message
// and ends the process on a fatal error, so there is no failure result to check.
std::string Jpeg(const Page& page, int quality) {
    jpeg_compress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes libjpeg allocate and grow the memory itself. The pointer
    // and size are final only after jpeg_finish_compress.
    jpeg_mem_dest(&codec, &buffer, &size);
    codec.image_width = static_cast<JDIMENSION>(page.width);
    codec.image_height = static_cast<JDIMENSION>(page.height);
    codec.input_components = page.components;
    codec.in_color_space = page.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults are derived from in_color_space, so that is set before, and the quality after,
    // since the defaults would overwrite its tables.
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, quality, TRUE);
    jpeg_start_compress(&codec, TRUE);
    for (std::int32_t y = 0; y < page.height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(page.Row(y));
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    // Destroying the codec does not release the output buffer; it is the caller's to free once
    // copied.
    std::free(buffer);
    return out;
}

void WriteBytes(const std::string& path, const std::string& bytes, const char* mode = "wb") {
    std::FILE* file = std::fopen(path.c_str(), mode);
    // The close is checked as well, because buffered bytes may reach the disk only then and a full
    // disk would show up there. A failure ends the program, so no timing is printed for an
    // incomplete job.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// libpng with the given zlib level and row filters (-1: libpng's defaults).
void Png(const Page& page, const std::string& path, int level, int filters) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    // A negative level skips both calls, so filters is then ignored. Otherwise both have to be set
    // before the first row is written.
    if (level >= 0) {
        png_set_compression_level(png, level);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(page.width),
                 static_cast<png_uint_32>(page.height), 8,
                 page.components == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < page.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(page.Row(y)));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void Tiff(const Page& page, const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(page.components));
    // The library picks the strip height from the bytes in a scanline, so width, sample size and
    // sample count have to be set first.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                 TIFFDefaultStripSize(tiff, static_cast<std::uint32_t>(-1)));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Fixed to RGB, so the page needs three components; main draws grey only for jpg-grey.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    for (std::int32_t y = 0; y < page.height; ++y) {
        TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(page.Row(y)),
                          static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tiff);
}

std::string Deflate(const std::string& bytes) {
    z_stream z{};
    // Negative window bits give a raw deflate stream, with no zlib header or checksum, the form
    // ZIP entries hold.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets a single Z_FINISH call complete the stream; the string is cut
    // to the real length afterwards.
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The size of the file at `path`, which is then removed.
long SizeAndRemove(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // Tells a file that could not be opened from an empty one, which gives 0.
        return -1;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    std::remove(path.c_str());
    return size;
}

// Times three encodings of one page, drawn beforehand so that drawing is not counted. The first
// run, with libpng's defaults, is the reference for the other two.
int PngSettings(int dpi) {
    const Page page = DrawPage(1, dpi, false);
    // The process id keeps runs at the same time from sharing a file.
    const std::string path = "/tmp/brelvin-bench-png-" + std::to_string(::getpid());
    auto measure = [&](int level, int filters) {
        const auto start = Clock::now();
        Png(page, path, level, filters);
        // Taken before the file is measured and removed, so that work stays out of the result.
        const double seconds = Seconds(start);
        return std::make_pair(seconds, SizeAndRemove(path));
    };
    const auto defaults = measure(-1, 0);
    std::printf("libpng defaults: %.3f s, %ld bytes\n", defaults.first, defaults.second);
    const auto settings = measure(brelvin::kPngCompressionLevel, brelvin::kPngRowFilters);
    // With 2.0 s and 1,000,000 bytes for the defaults, 0.5 s and 1,100,000 bytes print as 4.0x
    // faster and +10.0 %.
    std::printf(
        "libpng at the PNG writer's settings, one core: %.3f s (%.1fx faster), %ld bytes (%+.1f "
        "%%)\n",
        settings.first, defaults.first / settings.first, settings.second,
        100.0 * static_cast<double>(settings.second - defaults.second) /
            static_cast<double>(defaults.second));

    // Brelvin's own PNG writer on the same page, as a bottom-up BGR bitmap.
    brelvin::BmpImage image;
    image.width = page.width;
    image.height = page.height;
    image.bits_per_pixel = 24;
    // Rows are rounded up to a multiple of four bytes: at 200 dpi, 1653 pixels take 4959 bytes and
    // the row 4960.
    image.row_bytes = (static_cast<std::uint32_t>(page.width) * 3 + 3) & ~3u;
    // Dots per inch over metres per inch, rounded to nearest: 300 dpi gives 11811.
    image.x_pixels_per_metre = image.y_pixels_per_metre =
        static_cast<std::int32_t>(dpi / 0.0254 + 0.5);
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(image.row_bytes) *
                                  static_cast<std::size_t>(page.height));
    for (std::int32_t y = 0; y < page.height; ++y) {
        // Turns the page upside down: at 300 dpi, row 0 goes to row 3506. The loop below swaps red
        // and blue; padding bytes stay zero from the vector's construction.
        std::uint8_t* out =
            bgr.data() + static_cast<std::size_t>(page.height - 1 - y) * image.row_bytes;
        const std::uint8_t* in = page.Row(y);
        for (std::int32_t x = 0; x < page.width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    // The image only points into bgr, which must stay alive and unresized until the writer is
    // done. The clock starts after the conversion, leaving that out of the time.
    image.pixels = bgr.data();
    const auto start = Clock::now();
    const bool written = brelvin::platform::WriteNewFile(
        path, [&](std::FILE* file) { return brelvin::WritePngFile(image, file) == 0; });
    if (!written) {
        std::fprintf(stderr, "the PNG writer failed\n");
        return 1;
    }
    const double seconds = Seconds(start);
    const long size = SizeAndRemove(path);
    std::printf(
        "Brelvin's PNG writer: %.3f s (%.1fx faster), %ld bytes (%+.1f %%)\n", seconds,
        defaults.first / seconds, size,
        100.0 * static_cast<double>(size - defaults.second) / static_cast<double>(defaults.second));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // This form has fewer arguments than a job, so it is tested before the count check below.
    if (argc == 3 && std::strcmp(argv[1], "png-settings") == 0) {
        return PngSettings(std::atoi(argv[2]));
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s CASE DPI PAGES OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string job = argv[1];
    const int dpi = std::atoi(argv[2]);
    const int pages = std::atoi(argv[3]);
    const std::string folder = argv[4];
    double drawing = 0;
    const auto start = Clock::now();
    std::string document;  // the multi-page jobs' compressed pages
    // Kept outside the loop so that its memory serves all pages.
    Page page;
    for (int n = 1; n <= pages; ++n) {
        const auto draw_start = Clock::now();
        DrawPage(n, dpi, job == "jpg-grey", page);
        drawing += Seconds(draw_start);
        const std::string path = folder + "/page" + std::to_string(n);
        if (job == "jpg") {
            WriteBytes(path, Jpeg(page, 75));
        } else if (job == "jpg-grey") {
            WriteBytes(path, Jpeg(page, 90));
        } else if (job == "png") {
            Png(page, path, brelvin::kPngCompressionLevel, brelvin::kPngRowFilters);
        } else if (job == "tiff") {
            Tiff(page, path);
        } else if (job == "pdf-single") {
            // Quality falls as resolution rises, with the fraction dropped: 150 dpi gives 82, 300
            // gives 65 and 600 gives 30.
            WriteBytes(path, Jpeg(page, static_cast<int>(100.0 - dpi / 600.0 * 70.0)));
        } else if (job == "pdf-multi" || job == "ofd") {
            // Pages are only collected here; the single file is written after the loop, still
            // within the measured time.
            document += Jpeg(page, 75);
        } else {
            std::fprintf(stderr, "unknown case %s\n", job.c_str());
            return 2;
        }
    }
    if (job == "pdf-multi") {
        WriteBytes(folder + "/document", document);
    } else if (job == "ofd") {
        WriteBytes(folder + "/document", Deflate(document));
    }
    // The first figure covers the whole job, drawing included; subtracting the second leaves
    // encoding and writing per page.
    std::printf("%.4f %.4f\n", Seconds(start) / pages, drawing / pages);
    return 0;
}
