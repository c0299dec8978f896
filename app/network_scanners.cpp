#include "app/network_scanners.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "app/press_environment.h"
#include "app/press_queue.h"
#include "app/press_report.h"
#include "app/receiver_status.h"
#include "app/settings_files.h"
#include "codes/push_codes.h"
#include "platform/file_system.h"
#include "platform/module_path.h"
#include "platform/named_mutex.h"
#include "platform/special_folders.h"
#include "platform/temp_directory.h"
#include "wsd/network_receiver.h"
#include "wsd/soap.h"

namespace brelvin {
namespace {

constexpr auto kStepWait = std::chrono::milliseconds(200);
constexpr auto kSettingsLookInterval = std::chrono::seconds(2);
constexpr const char* kReceiverMutexName = "brelvin-network-scanners";

void Say(const std::string& line) {
    std::fprintf(stderr, "brelvin: %s\n", line.c_str());
    std::fflush(stderr);
}

// A number from the environment within [0, most], or `otherwise`.
unsigned long NumberFromEnvironment(const char* name, unsigned long most, unsigned long otherwise) {
    const char* text = std::getenv(name);
    if (text != nullptr && *text != '\0') {
        char* end = nullptr;
        const unsigned long number = std::strtoul(text, &end, 10);
        if (*end == '\0' && number <= most) {
            return number;
        }
    }
    return otherwise;
}

// The port the devices' announcements arrive on: WS-Discovery's, unless
// BRELVIN_WSD_DISCOVERY_PORT names another (a network where a proxy
// forwards them, and the tests).
unsigned short DiscoveryPort() {
    return static_cast<unsigned short>(
        NumberFromEnvironment("BRELVIN_WSD_DISCOVERY_PORT", 65535, 3702));
}

// Renewals at least a minute apart, unless BRELVIN_WSD_SHORTEST_RENEWAL
// says fewer seconds (the tests, with devices that expire in seconds).
std::chrono::seconds ShortestRenewal() {
    return std::chrono::seconds(NumberFromEnvironment("BRELVIN_WSD_SHORTEST_RENEWAL", 3600, 60));
}

}  // namespace

wsd::NetworkSettings LoadNetworkSettings() {
    std::string text;
    return platform::ReadWholeFile(NetworkSettingsFilePath(), &text)
               ? wsd::ParseNetworkSettings(text)
               : wsd::NetworkSettings{};
}

std::string CodesForNetworkPress(const std::string& codes, const std::string& input_source) {
    std::string chosen = codes;
    const std::optional<char> source = SourceCodeForWord(input_source);
    if (source && chosen.size() > kSourcePosition) {
        chosen[kSourcePosition] = *source;
    }
    return chosen;
}

int RunNetworkScanners(const ModelFlags& flags) {
    const wsd::NetworkSettings settings = LoadNetworkSettings();
    if (settings.scanners.empty()) {
        Say("no network scanner is set up; run \"brelvin --settings --network-scanner "
            "ADDRESS\" (or auto) first");
        return 1;
    }
    platform::NamedMutex single;
    if (single.Create(kReceiverMutexName) == platform::NamedMutex::Result::kAlreadyExists) {
        Say("the network scanners are already served for this user by another brelvin "
            "--network-scanners");
        return 1;
    }
    // The stop signals are taken in the loop below, not by a handler: every
    // thread (the listeners' too) starts with them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::map<std::string, std::string> codes_of;
    const auto make_receiver = [&codes_of](const wsd::NetworkSettings& current) {
        wsd::ReceiverOptions options;
        options.scanners = current.scanners;
        codes_of.clear();
        for (const auto& destination : wsd::EffectiveDestinations(current)) {
            options.profiles.push_back(destination.name);
            codes_of[destination.name] = destination.codes;
        }
        options.display_prefix = DisplayPrefix();
        options.hello_port = DiscoveryPort();
        options.shortest_renewal = ShortestRenewal();
        options.event_port = current.event_port;
        if (const std::string runtime = platform::RuntimeDirectory(); !runtime.empty()) {
            options.subscriptions_file = runtime + "/brelvin-network-subscriptions";
        }
        return std::make_unique<wsd::NetworkReceiver>(options, Say);
    };
    auto receiver = make_receiver(settings);
    std::string settings_text = wsd::FormatNetworkSettings(settings);
    auto next_settings_look = std::chrono::steady_clock::now() + kSettingsLookInterval;

    // The receiver's state, for the user's view of it: replaced whole when
    // it changes, removed when the receiver stops.
    const std::string runtime = platform::RuntimeDirectory();
    const std::string status_file =
        runtime.empty() ? std::string() : runtime + "/" + kReceiverStatusFileName;
    ReceiverStatus status;
    status.pid = static_cast<long>(::getpid());
    status.started = std::chrono::system_clock::now();
    std::string status_written;
    const auto write_status = [&] {
        if (status_file.empty()) {
            return;
        }
        status.scanners = receiver->Status();
        const std::string json = ReceiverStatusJson(status);
        // The user's scanners and presses are the user's alone.
        if (json != status_written && platform::WriteFileAtomically(status_file, json, 0600)) {
            status_written = json;
        }
    };
    // A press's record, found again by its place among the presses since
    // the start (older ones leave the file, not the count).
    std::size_t presses_seen = 0;
    const auto record_of = [&status, &presses_seen](std::size_t number) -> PressRecord* {
        const std::size_t oldest = presses_seen - status.presses.size();
        return number >= oldest && number < presses_seen ? &status.presses[number - oldest]
                                                         : nullptr;
    };
    const auto press_state = [&record_of](std::size_t number, const char* state) {
        if (PressRecord* record = record_of(number)) {
            record->state = state;
        }
    };

    // One job per device at a time; presses during a job wait for it.
    PressQueue jobs(flags, Say);
    const auto on_press = [&](const wsd::Press& press) {
        status.presses.push_back(
            {std::chrono::system_clock::now(), press.scanner, press.profile, "waiting"});
        if (status.presses.size() > kPressesKept) {
            status.presses.pop_front();
        }
        const std::size_t number = presses_seen++;
        const std::string report = wsd::RandomHex(8);
        jobs.Add(
            {press.device_key,
             press.scanner + ": \"" + press.profile + "\" waits for the scan that runs",
             press.scanner + ": the scan for \"" + press.profile + "\"",
             // The profile's codes as they are at its turn.
             [press, &codes_of, number, &press_state, report]() -> std::optional<PressLaunch> {
                 press_state(number, "scanning");
                 const auto profile = codes_of.find(press.profile);
                 if (profile == codes_of.end()) {
                     Say(press.scanner + ": \"" + press.profile +
                         "\" is no longer set up; nothing is scanned");
                     return std::nullopt;
                 }
                 const std::string codes =
                     CodesForNetworkPress(profile->second, press.input_source);
                 Say(press.scanner + ": \"" + press.profile + "\" pressed" +
                     (press.input_source.empty() ? "" : " (source " + press.input_source + ")") +
                     ": codes " + codes);
                 return PressLaunch{"network-" + report,
                                    codes,
                                    press.device_path,
                                    {std::string(kDestinationVariable) + "=" + press.profile,
                                     std::string(kDeviceNameVariable) + "=" + press.scanner,
                                     std::string(kPressReportVariable) + "=" + report}};
             },
             [number, &press_state, &record_of, report, runtime](PressEnd end) {
                 press_state(number, end == PressEnd::kScanned  ? "scanned"
                                     : end == PressEnd::kFailed ? "failed"
                                                                : "not scanned");
                 // What the job told of itself, read once and removed.
                 const std::string path = PressReportPath(runtime, report);
                 std::string text;
                 if (path.empty() || !platform::ReadWholeFile(path, &text)) {
                     return;
                 }
                 platform::RemoveFile(path);
                 PressRecord* record = record_of(number);
                 if (const auto told = ParsePressReport(text); told && record != nullptr) {
                     record->pages = told->pages;
                     record->files = told->files;
                     record->message = told->message;
                 }
             }});
    };
    for (;;) {
        const timespec now{0, 0};
        const int signal_number = sigtimedwait(&stop_signals, nullptr, &now);
        if (signal_number > 0) {
            Say("stopping: taking the destinations off the panels");
            receiver->UnsubscribeAll();
            if (!status_file.empty()) {
                platform::RemoveFile(status_file);
            }
            return 0;
        }
        // A change of scanners or destinations shows on the panels without
        // a restart: the old destinations go, the new ones come.
        if (std::chrono::steady_clock::now() >= next_settings_look) {
            next_settings_look = std::chrono::steady_clock::now() + kSettingsLookInterval;
            const wsd::NetworkSettings current = LoadNetworkSettings();
            if (wsd::FormatNetworkSettings(current) != settings_text) {
                Say("the network scanners' settings changed; setting the panels up again");
                receiver->UnsubscribeAll();
                receiver.reset();
                settings_text = wsd::FormatNetworkSettings(current);
                receiver = make_receiver(current);
            }
        }
        receiver->Step(kStepWait, on_press);
        jobs.Turn();
        write_status();
    }
}

}  // namespace brelvin
