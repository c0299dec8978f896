/*
 * Cuts the text after a device name at each semicolon into name, value and page, dropping
 * malformed items and carrying on with the rest.
 */
#include "sane_device_path.h"

#include <charconv>

namespace brelvin::drivers {

std::vector<PathOption> ParseDevicePathOptions(std::string_view text) {
    std::vector<PathOption> options;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(';', at);
        const std::string_view item =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Moved on before the checks below, so an item that is skipped cannot be met again and
        // loop forever.
        at = end == std::string_view::npos ? text.size() : end + 1;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            continue;
        }
        PathOption option{std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)), 0};
        if (const auto page = option.name.find('@'); page != std::string::npos) {
            const char* first = option.name.data() + page + 1;
            const char* last = option.name.data() + option.name.size();
            if (const auto [ptr, ec] = std::from_chars(first, last, option.page);
                ec != std::errc() || ptr != last) {
                // from_chars has already stored 2 for "2x" when the trailing x is noticed, so the
                // page must be put back.
                option.page = 0;
            }
            option.name.resize(page);
        }
        if (option.name.empty()) {
            continue;  // "@2=..." names no option
        }
        options.push_back(option);
    }
    return options;
}

}  // namespace brelvin::drivers
