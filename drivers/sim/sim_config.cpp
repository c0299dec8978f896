/*
 * Turns a device path such as "sim:pages=3,askew=2" into a SimConfig and answers page by page what
 * that configuration asks for. ParseDevicePath cuts the options at commas and each option at its
 * first "=", then a branch for the key checks and stores the value. The first bad option ends the
 * parse with a message in `error` and no configuration. The functions after it only read the
 * finished configuration and match page numbers counted from 1.
 */
#include "sim_config.h"

#include <algorithm>

#include <charconv>

namespace brelvin::sim {
namespace {

// The whole text must be one decimal number: "12x", "+5" and " 5" fail, "-5" passes. A failed call
// may still have changed `value`: "12x" leaves 12 there, while "abc" leaves it as it was. Callers
// must go by the result.
bool ToInt(std::string_view text, std::int32_t* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Keeps empty parts, so "1//2" gives "1", "" and "2", and an empty text gives one empty part. That
// is how "status=" reaches ToInt and is refused. The parts are views into `text` and must not
// outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// One status a page, 0 for each page but the last and 1 for the last: 3 pages give 0, 0, 1. A
// count of 0 or less gives the same single 1 as one page does.
std::vector<std::int32_t> StatusesForPages(std::int32_t pages) {
    std::vector<std::int32_t> statuses(static_cast<std::size_t>(pages > 0 ? pages - 1 : 0), 0);
    statuses.push_back(1);
    return statuses;
}

}  // namespace

std::optional<SimConfig> ParseDevicePath(std::string_view path, std::string* error) {
    if (path != "sim" && path.substr(0, 4) != "sim:") {
        *error = "not a simulated device path (expected sim or sim:OPTIONS)";
        return std::nullopt;
    }
    SimConfig config;
    config.statuses = StatusesForPages(1);
    // Both "sim" and "sim:" end here with the defaults; the substr(4) below needs the longer form.
    if (path.size() <= 4) {
        return config;
    }
    // Set once a "status" option has been read. From then on "pages" and "duplex" are still
    // checked but no longer touch the statuses, so an explicit list wins wherever it stands in the
    // path. Between "pages" and "duplex" the later one wins.
    bool explicit_status = false;
    for (const std::string_view option : Split(path.substr(4), ',')) {
        if (option.empty()) {
            continue;
        }
        // Only the first "=" divides, so a value may hold more of them. A comma cannot be part of
        // a value, as the split has already cut there.
        const auto eq = option.find('=');
        if (eq == std::string_view::npos) {
            *error = "option without a value: " + std::string(option);
            return std::nullopt;
        }
        const std::string_view key = option.substr(0, eq);
        const std::string_view value = option.substr(eq + 1);
        std::int32_t number = 0;
        // Tried for each option before its key is known; keys that take text ignore the outcome.
        // The checks below need `numeric` as well as `number`, because a value such as "abc"
        // leaves 0, which would pass as a real zero.
        const bool numeric = ToInt(value, &number);
        const auto need_number = [&](std::int32_t min) {
            if (!numeric || number < min) {
                *error = std::string(key) + " needs a whole number of at least " +
                         std::to_string(min) + ": " + std::string(value);
                return false;
            }
            return true;
        };
        // No feeder holds more; a larger count would only make the script
        // itself gigabytes long.
        const auto need_page_count = [&] {
            if (!need_number(1)) {
                return false;
            }
            if (number > kMaxSimulatedPages) {
                *error = std::string(key) + " may be at most " +
                         std::to_string(kMaxSimulatedPages) + ": " + std::string(value);
                return false;
            }
            return true;
        };
        if (key == "pages") {
            if (!need_page_count())
                return std::nullopt;
            if (!explicit_status)
                config.statuses = StatusesForPages(number);
        } else if (key == "duplex") {
            if (!need_page_count())
                return std::nullopt;
            if (!explicit_status) {
                // For 3 this builds 0, 0, 24, 0, 0, 1: two runs of the same length, so twice
                // `number` entries in all. need_page_count has ensured at least 1; with 0 the cast
                // of -1 would ask for an enormous list.
                config.statuses.assign(static_cast<std::size_t>(number - 1), 0);
                config.statuses.push_back(24);
                config.statuses.insert(config.statuses.end(), static_cast<std::size_t>(number - 1),
                                       0);
                config.statuses.push_back(1);
            }
        } else if (key == "status") {
            // A repeated "status" replaces the earlier list. Clearing before the items are checked
            // is harmless, since a bad item discards the whole configuration.
            config.statuses.clear();
            for (const std::string_view item : Split(value, '/')) {
                std::int32_t status = 0;
                if (!ToInt(item, &status)) {
                    *error = "status needs numbers separated by /: " + std::string(value);
                    return std::nullopt;
                }
                config.statuses.push_back(status);
            }
            explicit_status = true;
        } else if (key == "empty" || key == "pencil" || key == "upside" || key == "sideways" ||
                   key == "askew" || key == "coded") {
            // Six keys share one parser, and this picks the list it fills; "sideways" is the
            // fallback, so a key added to the condition above needs its own line here. Repeated
            // options add up: "empty=1,empty=3" lists both pages.
            auto& pages = key == "empty"    ? config.empty_pages
                          : key == "pencil" ? config.pencil_pages
                          : key == "upside" ? config.upside_down_pages
                          : key == "askew"  ? config.askew_pages
                          : key == "coded"  ? config.coded_pages
                                            : config.sideways_pages;
            for (const std::string_view item : Split(value, '/')) {
                std::int32_t page = 0;
                // The limit is twice kMaxSimulatedPages because "duplex" makes two statuses for
                // each one counted. A page beyond the configured run is accepted here.
                if (!ToInt(item, &page) || page < 1 || page > kMaxSimulatedPages * 2) {
                    *error = std::string(key) +
                             " needs page numbers from 1 separated by /: " + std::string(value);
                    return std::nullopt;
                }
                pages.push_back(page);
            }
        } else if (key == "askew_by") {
            double degrees = 0;
            const auto [end, failed] =
                std::from_chars(value.data(), value.data() + value.size(), degrees);
            // from_chars succeeds on a leading number, so the stop position is compared too;
            // otherwise "2.5x" would be read as 2.5.
            if (failed != std::errc() || end != value.data() + value.size() || degrees < -10 ||
                degrees > 10) {
                *error = "askew_by needs degrees from -10 to 10: " + std::string(value);
                return std::nullopt;
            }
            config.askew_degrees = degrees;
        } else if (key == "code") {
            // Unlike the page lists, a repeated "code" replaces the earlier texts. Their order
            // matters, as CodeTextOf hands them out by position.
            config.code_texts.clear();
            for (const std::string_view item : Split(value, '/')) {
                const bool fits =
                    !item.empty() && item.size() <= 100 &&
                    std::all_of(item.begin(), item.end(), [](unsigned char c) {
                        // Taking the character as unsigned char matters: isalnum is undefined for
                        // the negative values a plain char can have.
                        return std::isalnum(c) != 0 || c == '.' || c == '_' || c == '-';
                    });
                if (!fits) {
                    *error =
                        "code needs texts of letters, digits, '.', '_' and '-' separated "
                        "by /: " +
                        std::string(value);
                    return std::nullopt;
                }
                config.code_texts.emplace_back(item);
            }
        } else if (key == "busy") {
            if (!need_number(0))
                return std::nullopt;
            config.busy_count = number;
        } else if (key == "notify") {
            if (!need_number(0))
                return std::nullopt;
            config.notify_code = number;
        } else if (key == "notify_ms") {
            if (!need_number(0))
                return std::nullopt;
            config.notify_ms = number;
        } else if (key == "notify_early") {
            if (!need_number(0))
                return std::nullopt;
            config.notify_early = number != 0;
        } else if (key == "picture") {
            // Only pictures for the whole run can be named here. kEmptySheet, kPencilNote and
            // kCodedSheet are chosen by the page lists, through PictureOfPage.
            if (value == "document") {
                config.picture = Picture::kDocument;
            } else if (value == "photo") {
                config.picture = Picture::kPhoto;
            } else if (value == "stripes") {
                config.picture = Picture::kStripes;
            } else if (value == "blank") {
                config.picture = Picture::kBlank;
            } else if (value == "letter") {
                config.picture = Picture::kLetter;
            } else if (value == "text") {
                config.picture = Picture::kFullPage;
            } else {
                *error = "picture is document, photo, stripes, blank, letter or text: " +
                         std::string(value);
                return std::nullopt;
            }
        } else if (key == "ppl") {
            // Any line size a faulty driver might report, negative ones too;
            // the engine must refuse what it cannot scan.
            if (!numeric || number < -kMaxReportedPixels || number > kMaxReportedPixels) {
                *error = "ppl needs a whole number from " + std::to_string(-kMaxReportedPixels) +
                         " to " + std::to_string(kMaxReportedPixels) + ": " + std::string(value);
                return std::nullopt;
            }
            config.ppl = number;
        } else if (key == "ppl_delta") {
            // May be negative, like "ppl", so need_number with its lower bound alone does not
            // serve here.
            if (!numeric || number < -kMaxReportedPixels || number > kMaxReportedPixels) {
                *error = "ppl_delta needs a whole number from " +
                         std::to_string(-kMaxReportedPixels) + " to " +
                         std::to_string(kMaxReportedPixels) + ": " + std::string(value);
                return std::nullopt;
            }
            config.ppl_delta = number;
        } else if (key == "line_us") {
            if (!need_number(0))
                return std::nullopt;
            config.line_us = number;
        } else if (key == "fail_open") {
            if (!need_number(1))
                return std::nullopt;
            config.fail_open = number;
        } else if (key == "fail_params") {
            if (!need_number(1))
                return std::nullopt;
            config.fail_params = number;
        } else if (key == "fail_getparams") {
            if (!need_number(1))
                return std::nullopt;
            config.fail_getparams = number;
        } else if (key == "fail_read") {
            // CODE@PAGE:LINE
            const auto at = value.find('@');
            const auto colon = value.find(':');
            std::int32_t code = 0;
            std::int32_t page = 0;
            std::int32_t line = 0;
            if (at == std::string_view::npos || colon == std::string_view::npos || colon < at ||
                !ToInt(value.substr(0, at), &code) ||
                !ToInt(value.substr(at + 1, colon - at - 1), &page) ||
                !ToInt(value.substr(colon + 1), &line) || code == 0 || page < 1 || line < 0) {
                *error =
                    "fail_read is CODE@PAGE:LINE (page from 1, line from 0): " + std::string(value);
                return std::nullopt;
            }
            config.fail_read = code;
            config.fail_read_page = page;
            config.fail_read_line = line;
        } else if (key == "trace") {
            if (value.empty()) {
                *error = "trace needs a file path";
                return std::nullopt;
            }
            config.trace = std::string(value);
        } else {
            *error = "unknown option: " + std::string(key);
            return std::nullopt;
        }
    }
    return config;
}

// The lists are tried in a fixed order, so a page in several of them is empty before pencil and
// pencil before coded. A page in none gets the picture of the whole run.
Picture PictureOfPage(const SimConfig& config, std::int32_t page) {
    const auto listed = [page](const std::vector<std::int32_t>& pages) {
        return std::find(pages.begin(), pages.end(), page) != pages.end();
    };
    if (listed(config.empty_pages)) {
        return Picture::kEmptySheet;
    }
    if (listed(config.pencil_pages)) {
        return Picture::kPencilNote;
    }
    if (listed(config.coded_pages)) {
        return Picture::kCodedSheet;
    }
    return config.picture;
}

// Degrees clockwise. A page listed as both upside down and sideways turns by 180, not by the sum.
std::int32_t ClockwiseTurnOf(const SimConfig& config, std::int32_t page) {
    const auto listed = [page](const std::vector<std::int32_t>& pages) {
        return std::find(pages.begin(), pages.end(), page) != pages.end();
    };
    return listed(config.upside_down_pages) ? 180 : listed(config.sideways_pages) ? 90 : 0;
}

double SkewOf(const SimConfig& config, std::int32_t page) {
    const bool listed = std::find(config.askew_pages.begin(), config.askew_pages.end(), page) !=
                        config.askew_pages.end();
    return listed ? config.askew_degrees : 0.0;
}

// Gives texts to coded pages in page order, not in the order they were listed:
// "coded=5/2,code=A/B" puts A on page 2 and B on page 5. Sorting works on a copy, so the
// configuration stays as parsed. The result is empty for a page that is not coded or when there
// are no texts.
std::string CodeTextOf(const SimConfig& config, std::int32_t page) {
    std::vector<std::int32_t> coded = config.coded_pages;
    std::sort(coded.begin(), coded.end());
    const auto at = std::find(coded.begin(), coded.end(), page);
    if (at == coded.end() || config.code_texts.empty()) {
        return {};
    }
    // Pages beyond the last text repeat it: with texts A and B, the third coded page has index
    // min(2, 1) = 1 and gets B. The check for no texts above must stay first, as size() - 1 would
    // wrap around.
    const auto index =
        std::min(static_cast<std::size_t>(at - coded.begin()), config.code_texts.size() - 1);
    return config.code_texts[index];
}

}  // namespace brelvin::sim
