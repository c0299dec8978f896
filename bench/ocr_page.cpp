// Text recognition per page on one core: an A4 page of printed text at
// 300 dpi (DejaVu Sans 11 pt, drawn by ImageMagick), recognised N times by
// one engine, as one worker thread of a document job will; the
// orientation detection that an upright job runs on every page; and the
// quarter turn of a page found sideways, in grey and in colour.
//
//   brelvin_bench_ocr_page [RUNS]      (default 3; needs ImageMagick)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_bitmap.h"
#include "imaging/bmp_image.h"
#include "imaging/turn_page.h"
#include "ocr/page_orientation.h"
#include "ocr/page_recognizer.h"
#include "platform/file_system.h"

namespace {

// `page`'s grey pixels as a top-down bitmap file of 8 or 24 bits.
std::vector<std::uint8_t> AsBitmap(const brelvin::BmpImage& page, std::uint32_t bits) {
    brelvin::bench::BenchBitmap bitmap =
        brelvin::bench::TopDownBitmap(page.width, page.height, bits);
    std::vector<std::uint8_t>& bmp = bitmap.bytes;
    const std::size_t headers = bitmap.pixels_at;
    const std::size_t stride = bitmap.stride;
    for (std::int32_t y = 0; y < page.height; ++y) {
        const std::uint8_t* from = page.Row(y);
        std::uint8_t* to = bmp.data() + headers + static_cast<std::size_t>(y) * stride;
        for (std::int32_t x = 0; x < page.width; ++x) {
            for (std::uint32_t c = 0; c < bits / 8; ++c) {
                to[static_cast<std::size_t>(x) * bits / 8 + c] = from[x];
            }
        }
    }
    return std::move(bitmap.bytes);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const char* folder = std::getenv("TMPDIR");
    const std::string pgm =
        std::string(folder != nullptr ? folder : "/tmp") + "/brelvin-ocr-page.pgm";
    std::string command =
        "convert -size 2480x3508 xc:white -font DejaVu-Sans -density 300 "
        "-pointsize 11 -fill black";
    for (int line = 0; line < 50; ++line) {
        command += " -annotate +200+" + std::to_string(300 + line * 60) + " 'Line " +
                   std::to_string(line + 1) +
                   ": the quick brown fox jumps over the lazy dog, invoice 4711 paid'";
    }
    command += " -depth 8 '" + pgm + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "ImageMagick could not draw the page\n");
        return 1;
    }
    std::string bytes;
    if (!brelvin::platform::ReadWholeFile(pgm, &bytes)) {
        return 1;
    }
    int width = 0;
    int height = 0;
    int max = 0;
    int consumed = 0;
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &width, &height, &max, &consumed) != 3) {
        return 1;
    }
    brelvin::BmpImage page;
    page.width = width;
    page.height = height;
    page.bits_per_pixel = 8;
    page.row_bytes = static_cast<std::uint32_t>(width);
    page.top_down = true;
    for (std::uint32_t i = 0; i < 256; ++i) {
        page.palette.push_back(i * 0x010101u);
    }
    page.pixels = reinterpret_cast<const std::uint8_t*>(bytes.data()) + consumed + 1;

    std::string error;
    auto recognizer = brelvin::PageRecognizer::Create("eng", &error);
    if (recognizer == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<double> seconds;
    std::size_t words = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        words = recognizer->Recognize(page, 300).words.size();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    for (const double s : seconds) {
        std::printf("recognition, A4 300 dpi, 50 lines: %.2f s, %zu words\n", s, words);
    }
    auto detector = brelvin::OrientationDetector::Create(&error);
    if (detector == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto turn = detector->ClockwiseTurn(page, 300);
        std::printf("orientation, A4 300 dpi: %.3f s, turned %d\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                    turn.value_or(-1));
    }
    for (const std::uint32_t bits : {8u, 24u}) {
        const std::vector<std::uint8_t> bmp = AsBitmap(page, bits);
        const auto parsed = brelvin::ParseBmp(bmp.data(), bmp.size(), &error);
        if (!parsed) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const std::vector<std::uint8_t> turned =
                brelvin::TurnPageQuarter(*parsed, bmp.data(), true);
            std::printf(
                "quarter turn, A4 300 dpi, %u bits: %.3f s, %zu bytes\n", bits,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                turned.size());
        }
    }
    brelvin::platform::RemoveFile(pgm);
    return 0;
}
