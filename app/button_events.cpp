#include "app/button_events.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "app/press_environment.h"
#include "app/press_queue.h"
#include "app/settings_files.h"
#include "button/button_codes.h"
#include "button/button_setup.h"
#include "button/button_spool.h"
#include "button/panel_choices.h"
#include "platform/file_system.h"

namespace brelvin {
namespace {

constexpr auto kIdleBeforeEnd = std::chrono::seconds(1);
constexpr auto kLookInterval = std::chrono::milliseconds(100);

void Say(const std::string& line) {
    std::fprintf(stderr, "brelvin: %s\n", line.c_str());
    std::fflush(stderr);
}

// The device name a press plays under in the event service's store.
std::string EventToolDevice(const button::TakenEvent& taken) {
    return "button-" + taken.stem;
}

// The push command of a press at its turn: the codes configured for the
// device and button (read then, so a change while it waited counts), then
// the panel's choices that the device reported.
PressLaunch LaunchFor(const button::TakenEvent& taken) {
    const button::ButtonEvent& event = *taken.parsed.event;
    std::string text;
    const button::ButtonCodes configured = platform::ReadWholeFile(ButtonCodesFilePath(), &text)
                                               ? button::ParseButtonCodes(text)
                                               : button::ButtonCodes{};
    const button::ChosenCodes chosen =
        button::CodesForPress(configured, event.device, event.action, event.knob);
    const button::PanelOutcome panel = button::ApplyPanelChoices(chosen.codes, event.panel);
    std::string line = "button \"" + event.action + "\" on " + event.device +
                       (event.knob.empty() ? "" : " (knob " + event.knob + ")") + ": codes " +
                       panel.codes + " from " + chosen.from;
    for (const auto& note : panel.notes) {
        line += "; " + note;
    }
    Say(line);
    // The button's name (and knob) and the device, for the file names.
    return {EventToolDevice(taken),
            panel.codes,
            event.device,
            {std::string(kDestinationVariable) + "=" + event.action +
                 (event.knob.empty() ? "" : " " + event.knob),
             std::string(kDeviceNameVariable) + "=" + event.device}};
}

}  // namespace

int RunButtonEvents(const ModelFlags& flags) {
    const button::ButtonPaths paths = button::DefaultButtonPaths();
    const auto registration = button::ReadButtonRegistration(paths);
    const passwd* me = ::getpwuid(::geteuid());
    if (me == nullptr || !registration || registration->user != me->pw_name) {
        Say("scans from the device's button are not registered for this user (" +
            paths.registration_file +
            "); run \"sudo brelvin -INS\" as the user who should get them");
        return 1;
    }
    // Only the button daemon's user (and root) may hand over events.
    const passwd* daemon = ::getpwnam(registration->daemon_user.c_str());
    const uid_t sender = daemon != nullptr ? daemon->pw_uid : 0;
    const std::string folder = button::SpoolFolder(paths, registration->user);

    // One job per device at a time: a press during a job waits (its action
    // program waits with it, the device stays Brelvin's) and is scanned
    // after it, in the order of the presses.
    PressQueue jobs(flags, Say);
    auto last_activity = std::chrono::steady_clock::now();
    for (;;) {
        std::vector<std::string> notes;
        auto taken = button::TakeEvents(folder, sender, &notes);
        for (const auto& note : notes) {
            Say(note);
        }
        for (auto& event : taken) {
            last_activity = std::chrono::steady_clock::now();
            if (!event.parsed.event) {
                Say("refused button event " + event.stem + ": " + event.parsed.error +
                    "; nothing is scanned");
                button::FinishEvent(folder, &event);
                continue;
            }
            const std::string device = event.parsed.event->device;
            // The event is held where the queue's functions find it until its
            // scan ends: its lock tells the action program the job runs.
            auto held = std::make_shared<button::TakenEvent>(std::move(event));
            jobs.Add(
                {device,
                 "button event " + held->stem + " waits for the scan on " + device + " that runs",
                 "the scan of button event " + held->stem,
                 [held] { return std::optional<PressLaunch>(LaunchFor(*held)); },
                 [held, &folder](PressEnd) { button::FinishEvent(folder, held.get()); }});
        }
        if (jobs.Turn()) {
            last_activity = std::chrono::steady_clock::now();
        }
        if (jobs.Idle() && std::chrono::steady_clock::now() - last_activity > kIdleBeforeEnd) {
            return 0;
        }
        std::this_thread::sleep_for(kLookInterval);
    }
}

}  // namespace brelvin
