// brelvin-scanbd-action: the program that scanbd runs, as its own user, when
// a device's button is pressed. It checks what the daemon passes (the
// device, the action, the panel's choices), hands the event to the
// registered user's session through that user's spool folder, and waits
// until the scan has ended: scanbd gives the device back to its poller only
// when its action ends, and must not take it while Brelvin scans.
//
// Every line it writes goes to standard error, which scanbd passes to the
// journal. Exit status: 0 the scan ran; 1 the event was refused or nobody
// took it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "button/button_event.h"
#include "button/button_setup.h"
#include "button/button_spool.h"
#include "platform/exception_barrier.h"

namespace {

using brelvin::button::Handover;

constexpr auto kTakeWithin = std::chrono::seconds(15);

int Say(const std::string& line, int status) {
    std::fprintf(stderr, "brelvin-scanbd-action: %s\n", line.c_str());
    return status;
}

int Main() {
    const auto result = brelvin::button::EventFromEnvironment(
        [](std::string_view name) -> std::optional<std::string> {
            const char* value = std::getenv(std::string(name).c_str());
            return value == nullptr ? std::nullopt : std::optional<std::string>(value);
        });
    if (!result.event) {
        return Say("refused the event: " + result.error + "; nothing is scanned", 1);
    }
    const brelvin::button::ButtonEvent& event = *result.event;
    const auto paths = brelvin::button::DefaultButtonPaths();
    const auto registration = brelvin::button::ReadButtonRegistration(paths);
    if (!registration || registration->user.empty()) {
        return Say("no user receives scans from the device's button (" + paths.registration_file +
                       "); run \"sudo brelvin -INS\" as the user who should",
                   1);
    }
    Say("button \"" + event.action + "\" on " + event.device + ": handing it to " +
            registration->user,
        0);
    const auto handed = brelvin::button::SubmitAndWait(
        brelvin::button::SpoolFolder(paths, registration->user), event, kTakeWithin);
    switch (handed.outcome) {
        case Handover::kDone:
            return Say("the scan of event " + handed.detail + " has ended", 0);
        case Handover::kNotTaken:
            return Say("no session of " + registration->user + " took event " + handed.detail +
                           " within 15 s (is the user logged in, or lingering: loginctl "
                           "enable-linger?); withdrawn",
                       1);
        case Handover::kLost:
            return Say("the session of " + registration->user + " ended event " + handed.detail +
                           " without finishing it",
                       1);
        case Handover::kFailed:
            break;
    }
    return Say(handed.detail, 1);
}

}  // namespace

int main() {
    return brelvin::platform::CatchAll("brelvin-scanbd-action", 1, Main);
}
