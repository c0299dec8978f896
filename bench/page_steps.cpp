// The page steps of a destination on one core, per A4 page at 300 dpi, in
// grey and in colour: finding a code (on a page of text, the common case,
// and on a separator sheet), the split's look at a page (the blank-page
// rule, and the cut of a stack), and straightening (finding the skew of a
// letter fed 3 degrees askew, and turning it). The pages are the simulated
// device's own, drawn by its renderer; the separator's QR code is made by
// ZXing-cpp's writer.
//
//   brelvin_bench_page_steps [RUNS]      (default 5)
//
// Prints the median seconds of each step and its share of a page's scan
// time (kPageScanSeconds).
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_bitmap.h"
#include "imaging/blank_page.h"
#include "imaging/bmp_image.h"
#include "ocr/page_codes.h"
#include "ocr/page_skew.h"
#include "output/stack_split.h"
#include "sim_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

// A fast office feeder scans 30 A4 pages a minute at 300 dpi: each step
// must stay under a tenth of that.
constexpr double kPageScanSeconds = 2.0;
constexpr std::int32_t kDpi = 300;
constexpr std::int32_t kWidth = 2480;
constexpr std::int32_t kHeight = 3508;

// A top-down bitmap file of the renderer's page: 8-bit grey or 24-bit.
std::vector<std::uint8_t> Bitmap(brelvin::sim::PageRenderer& renderer, bool colour,
                                 const ZXing::BitMatrix* code = nullptr) {
    brelvin::bench::BenchBitmap bitmap =
        brelvin::bench::TopDownBitmap(kWidth, kHeight, colour ? 24 : 8);
    std::vector<std::uint8_t>& bmp = bitmap.bytes;
    const std::int32_t side = 40 * kDpi * 10 / 254;
    const std::int32_t at = 30 * kDpi * 10 / 254;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        const std::vector<std::uint8_t>& rgb = renderer.RenderRgb(y);
        std::uint8_t* row =
            bmp.data() + bitmap.pixels_at + static_cast<std::size_t>(y) * bitmap.stride;
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = rgb.data() + 3 * static_cast<std::size_t>(x);
            std::uint8_t r = p[0];
            std::uint8_t g = p[1];
            std::uint8_t b = p[2];
            if (code != nullptr) {
                const bool ink =
                    x >= at && y >= at && x < at + side && y < at + side &&
                    code->get((x - at) * code->width() / side, (y - at) * code->height() / side);
                r = g = b = ink ? 20 : 255;
            }
            if (colour) {
                row[3 * x] = b;
                row[3 * x + 1] = g;
                row[3 * x + 2] = r;
            } else {
                row[x] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
            }
        }
    }
    return std::move(bitmap.bytes);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median seconds of `step` over `runs` runs, each on a fresh copy of
// `page` (turning changes it).
double Time(const std::vector<std::uint8_t>& page, int runs,
            const std::function<void(std::vector<std::uint8_t>&, const brelvin::BmpImage&)>& step) {
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::uint8_t> copy = page;
        std::string error;
        const auto image = brelvin::ParseBmp(copy.data(), copy.size(), &error);
        if (!image) {
            std::fprintf(stderr, "page_steps: %s\n", error.c_str());
            std::exit(1);
        }
        const auto start = Clock::now();
        step(copy, *image);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return Median(seconds);
}

void Report(const char* step, const char* depth, double seconds) {
    const double share = seconds / kPageScanSeconds;
    std::printf("%-36s %-6s %8.3f s  %5.1f %% of a page's scan  %s\n", step, depth, seconds,
                100 * share, share < 0.1 ? "goal met" : "GOAL MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    using brelvin::sim::Picture;
    const ZXing::BitMatrix code = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                      .setMargin(0)
                                      .encode(std::string("Invoice-4711"), 0, 0);
    std::printf("A4 at %d dpi, %d runs each, one core; a page's scan: %.1f s\n", kDpi, runs,
                kPageScanSeconds);
    for (const bool colour : {false, true}) {
        const char* depth = colour ? "colour" : "grey";
        brelvin::sim::PageRenderer letter(Picture::kLetter, 1, kWidth, kDpi, kDpi, kHeight);
        const auto text_page = Bitmap(letter, colour);
        brelvin::sim::PageRenderer askew_letter(Picture::kLetter, 1, kWidth, kDpi, kDpi, kHeight);
        askew_letter.LieAskew(3.0);
        const auto askew_page = Bitmap(askew_letter, colour);
        brelvin::sim::PageRenderer blank(Picture::kBlank, 1, kWidth, kDpi, kDpi, kHeight);
        const auto coded_page = Bitmap(blank, colour, &code);
        brelvin::sim::PageRenderer empty(Picture::kEmptySheet, 1, kWidth, kDpi, kDpi, kHeight);
        const auto empty_page = Bitmap(empty, colour);

        Report("code: a page of text (none)", depth,
               Time(text_page, runs, [](auto&, const brelvin::BmpImage& page) {
                   if (brelvin::FindCode(page, kDpi)) {
                       std::fprintf(stderr, "page_steps: a code on the letter\n");
                   }
               }));
        Report("code: a separator sheet", depth,
               Time(coded_page, runs, [](auto&, const brelvin::BmpImage& page) {
                   if (!brelvin::FindCode(page, kDpi)) {
                       std::fprintf(stderr, "page_steps: the separator's code was not read\n");
                   }
               }));
        Report("split: blank rule on a letter", depth,
               Time(text_page, runs, [](auto&, const brelvin::BmpImage& page) {
                   (void)brelvin::IsBlankPage(page);
               }));
        Report("split: blank rule on an empty sheet", depth,
               Time(empty_page, runs, [](auto&, const brelvin::BmpImage& page) {
                   (void)brelvin::IsBlankPage(page);
               }));
        Report("straighten: skew of a straight page", depth,
               Time(text_page, runs, [](auto&, const brelvin::BmpImage& page) {
                   (void)brelvin::FindSkew(page, kDpi);
               }));
        Report("straighten: skew and turn, 3 deg", depth,
               Time(askew_page, runs,
                    [](std::vector<std::uint8_t>& bytes, const brelvin::BmpImage& page) {
                        const auto skew = brelvin::FindSkew(page, kDpi);
                        if (!skew) {
                            std::fprintf(stderr, "page_steps: the skew was not found\n");
                            return;
                        }
                        (void)brelvin::TurnPageBy(page, bytes.data() + (page.pixels - bytes.data()),
                                                  *skew);
                    }));
    }
    // The cut of a stack of 1000 sheets, every tenth a separator.
    std::vector<brelvin::StackPlace> places;
    for (int i = 0; i < 1000; ++i) {
        places.push_back(
            {"page-" + std::to_string(i),
             {i % 10 == 9 ? brelvin::SideMark::kBlank : brelvin::SideMark::kPrinted, ""}});
    }
    std::vector<double> cut;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const auto split =
            brelvin::SplitAtSeparators(places, 1, brelvin::SplitChoice::At::kBlankSheet);
        cut.push_back(std::chrono::duration<double>(Clock::now() - start).count() / 1000);
        if (split.documents.size() != 100) {
            std::fprintf(stderr, "page_steps: the stack was cut wrongly\n");
        }
    }
    Report("split: the cut, per page of 1000", "", Median(cut));
    return 0;
}
