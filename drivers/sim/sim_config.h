// The simulated device's script, read from the device path:
//
//   sim[:OPTION[,OPTION...]]
//
// Options (all optional):
//   pages=N              pages the device delivers (default 1, at most 10000)
//   duplex=N             a manual two-sided job: N front pages, the turnover
//                        (status 24 and a notification), then N back pages
//   status=S/S/...       the push status answered after each page (overrides
//                        pages and duplex); after the list the answer is 1
//   busy=K               answer 13 ("busy") K times before each status
//   notify=CODE          notification sent with a status 24 (default 8;
//                        9 ends the job, 11 aborts it)
//   notify_ms=MS         its delay, sent from another thread (default 300)
//   notify_early=1       send it before answering 24 instead
//   picture=NAME         document (default), photo, stripes, blank, letter
//                        (printed lines of known words, sim_letter.h), or
//                        text (a page full of them)
//   empty=P/P/...        these pages (from 1, in scan order) are an empty
//                        sheet as a scanner sees one: grain, specks and a
//                        shadow along its edges
//   pencil=P/P/...       these pages are such a sheet with a faint pencilled
//                        note and nothing else
//   upside=P/P/...       these pages come upside down (turned 180 degrees)
//   sideways=P/P/...     these pages come turned a quarter clockwise: the
//                        sheet went in sideways, its text running down
//   askew=P/P/...        these pages lie askew on the glass, turned by
//   askew_by=DEG         DEG degrees clockwise (-10..10, default 3)
//   coded=P/P/...        these pages are separator sheets bearing a QR code
//   code=TEXT/TEXT/...   the codes' texts, one a coded sheet in turn (the
//                        last for the rest; default SEPARATOR); letters,
//                        digits, '.', '_' and '-'. The code is drawn by
//                        ZXing-cpp, through the driver's "-code" module
//   ppl=N                pixels per line to report (default: from the area),
//                        -10000000..10000000, reported as given (a faulty
//                        driver's zero or negative size included)
//   ppl_delta=N          add N to the reported pixels per line (same range)
//   line_us=US           delay per line, to act like a slow device
//   fail_open=CODE       the open fails with CODE
//   fail_params=CODE     the scan parameters are refused with CODE
//   fail_getparams=CODE  reading back the parameters fails with CODE
//   fail_read=CODE@P:L   reading line L (from 0) of page P (from 1) fails
//   trace=PATH           append one line per entry-point call to PATH; the
//                        device opens only when the environment holds
//                        BRELVIN_SIM_TRACE=1 (tests ask for it)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelvin::sim {

// The largest line size, either way, that ppl and ppl_delta accept.
inline constexpr std::int32_t kMaxReportedPixels = 10000000;

enum class Picture {
    kDocument,
    kPhoto,
    kStripes,
    kBlank,
    kEmptySheet,
    kPencilNote,
    kLetter,
    kFullPage,
    kCodedSheet
};

struct SimConfig {
    std::vector<std::int32_t> statuses;  // answer after page k (from 0)
    std::int32_t busy_count = 0;
    std::int32_t notify_code = 8;
    std::int32_t notify_ms = 300;
    bool notify_early = false;
    Picture picture = Picture::kDocument;
    std::vector<std::int32_t> empty_pages;        // from 1
    std::vector<std::int32_t> pencil_pages;       // from 1
    std::vector<std::int32_t> upside_down_pages;  // from 1
    std::vector<std::int32_t> sideways_pages;     // from 1
    std::vector<std::int32_t> askew_pages;        // from 1
    double askew_degrees = 3.0;
    std::vector<std::int32_t> coded_pages;  // from 1
    std::vector<std::string> code_texts{"SEPARATOR"};
    std::optional<std::int32_t> ppl;
    std::int32_t ppl_delta = 0;
    std::int32_t line_us = 0;
    std::int32_t fail_open = 0;
    std::int32_t fail_params = 0;
    std::int32_t fail_getparams = 0;
    std::int32_t fail_read = 0;
    std::int32_t fail_read_page = 0;
    std::int32_t fail_read_line = 0;
    std::string trace;
};

// The most pages (or sheets, for duplex) a script may ask for.
constexpr std::int32_t kMaxSimulatedPages = 10000;

// The picture of page `page` (from 1), and how far it comes turned
// clockwise from upright (0, 90 or 180 degrees).
Picture PictureOfPage(const SimConfig& config, std::int32_t page);
std::int32_t ClockwiseTurnOf(const SimConfig& config, std::int32_t page);
// How far page `page` lies askew, clockwise, in degrees (0: straight).
double SkewOf(const SimConfig& config, std::int32_t page);
// The text of the code that page `page` bears (a coded sheet).
std::string CodeTextOf(const SimConfig& config, std::int32_t page);

// Parses a device path. On a path the grammar does not accept, returns
// nullopt and says why in `error`.
std::optional<SimConfig> ParseDevicePath(std::string_view path, std::string* error);

}  // namespace brelvin::sim
