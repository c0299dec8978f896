// What anyone on the network can send: SOAP envelopes to the event
// listener, discovery datagrams, and the replies a device (or whoever
// answers in its place) gives. Parsing ends whatever the bytes, and what is
// accepted keeps to the limits the receiver relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wsd/discovery.h"
#include "wsd/eventing.h"
#include "wsd/metadata.h"
#include "wsd/scan_service.h"
#include "wsd/soap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brelvin::wsd;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (const auto event = ParseScanAvailableEvent(text, &error)) {
        if (event->context.empty() || event->scan_identifier.empty() ||
            event->context.size() > 1024 || event->scan_identifier.size() > 1024) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort();  // a refusal says why, in the one log line it gets
    }
    if (const auto message = ParseDiscoveryMessage(text, &error)) {
        for (const auto& device : message->devices) {
            static_cast<void>(device.is_scanner);
        }
    }
    static_cast<void>(ParseSubscribeResponse(text, &error));
    static_cast<void>(ParseRenewResponse(text, &error));
    static_cast<void>(ParseMetadata(text, &error));
    static_cast<void>(ParseScannerElements(text, &error));
    static_cast<void>(ParseCreateScanJobResponse(text, &error));
    return 0;
}
