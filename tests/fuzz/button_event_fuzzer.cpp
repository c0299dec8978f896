// What crosses from the button daemon's user to the registered user: the
// event files in the spool (anyone in the daemon's group can write one),
// and the buttons' codes file. Whatever is accepted must be in the narrow
// forms the rest relies on, and read back the same once written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "button/button_codes.h"
#include "button/button_event.h"
#include "button/panel_choices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brelvin::button;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const EventResult parsed = ParseEventFile(text);
    if (parsed.event) {
        const ButtonEvent& event = *parsed.event;
        if (!IsValidSaneDeviceName(event.device) || !IsValidActionName(event.action) ||
            (!event.knob.empty() && !IsValidPanelValue(event.knob))) {
            std::abort();
        }
        const EventResult again = ParseEventFile(FormatEventFile(event));
        if (!again.event || again.event->device != event.device ||
            again.event->panel != event.panel || again.event->knob != event.knob) {
            std::abort();
        }
        // The codes that reach the event data stay codes the decoder takes.
        const PanelOutcome outcome = ApplyPanelChoices(DefaultCodes(event.action), event.panel);
        if (CheckCodes(outcome.codes)) {
            std::abort();
        }
    } else if (parsed.error.find('\n') != std::string::npos) {
        std::abort();  // the refusal is one log line
    }

    const ButtonCodes codes = ParseButtonCodes(text);
    for (const auto& [where, value] : codes) {
        if (CheckCodes(value) || !IsValidButtonKey(where.second)) {
            std::abort();
        }
    }
    if (ParseButtonCodes(FormatButtonCodes(codes)) != codes) {
        std::abort();
    }
    return 0;
}
