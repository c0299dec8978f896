// Device paths as they reach the package's driver library from a device's
// event or the command line: the simulated device's "sim:" settings, the
// SANE options after a device name and a network scanner's "wsd:" path. Whatever the bytes, parsing
// ends, and what it accepts keeps to the documented ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sane_device_path.h"
#include "sim_config.h"
#include "wsd/device_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string error;
    if (const auto config = brelvin::sim::ParseDevicePath(text, &error)) {
        constexpr std::int64_t kLimit = 10'000'000;
        if (config->ppl && std::llabs(*config->ppl) > kLimit) {
            std::abort();
        }
        if (std::llabs(config->ppl_delta) > kLimit) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort();  // a refused path always says why
    }

    for (const auto& option : brelvin::drivers::ParseDevicePathOptions(text)) {
        if (option.name.empty() || option.name.find_first_of(";=@") != std::string::npos ||
            option.value.find(';') != std::string::npos) {
            std::abort();
        }
    }
    // A network scanner's path reads back as it was written.
    if (const auto wsd = brelvin::wsd::ParseDevicePath(text)) {
        const auto again = brelvin::wsd::ParseDevicePath(brelvin::wsd::FormatDevicePath(*wsd));
        if (!again || again->service != wsd->service ||
            again->scan_identifier != wsd->scan_identifier ||
            again->destination_token != wsd->destination_token) {
            std::abort();
        }
    }
    return 0;
}
