#include "app/scanners_services.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/button_path.h"
#include "app/destination_pages.h"
#include "app/panel_names.h"
#include "app/press_environment.h"
#include "app/receiver_status.h"
#include "app/settings_files.h"
#include "app/systemctl.h"
#include "button/button_codes.h"
#include "button/button_event.h"
#include "codes/push_codes.h"
#include "config/document_choices.h"
#include "config/product_config.h"
#include "config/settings_file.h"
#include "ocr/text_languages.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/module_path.h"
#include "platform/temp_directory.h"

namespace brelvin {
namespace {

constexpr auto kSettingsWait = std::chrono::seconds(10);

// This program's own --settings with `words`: "" when it took them, else
// what it said.
std::string Settings(const std::vector<std::string>& words) {
    std::vector<std::string> args = {platform::ModuleFilePath(), "--settings"};
    args.insert(args.end(), words.begin(), words.end());
    const platform::ProgramRun run = platform::RunProgramBounded(args, kSettingsWait);
    if (run.exited && run.exit_status == 0) {
        return {};
    }
    std::string said = run.error_output;
    // Its own prefix and the debug lines' are not the user's words.
    std::string last;
    for (std::size_t at = 0; at < said.size();) {
        const std::size_t end = said.find('\n', at);
        const std::string line = said.substr(at, end == std::string::npos ? end : end - at);
        if (line.rfind("brelvin: ", 0) == 0) {
            last = line.substr(9);
        }
        at = end == std::string::npos ? said.size() : end + 1;
    }
    return !last.empty() ? last : "brelvin --settings did not take the change";
}

const NetworkCommands* NetworkLibrary() {
    std::string why_not;
    return LoadNetworkCommands(&why_not);
}

// The scanners and destinations set up, as the receiver reads them
// (its parser checks the scanners' URLs, so it is the network library's).
wsd::NetworkSettings StoredNetworkSettings(const NetworkCommands* network) {
    std::string text;
    return network != nullptr && platform::ReadWholeFile(NetworkSettingsFilePath(), &text)
               ? network->parse_network_settings(text)
               : wsd::NetworkSettings{};
}

// The document choices as --settings keeps them.
DocumentChoicesFile StoredDocumentChoices() {
    std::string text;
    return platform::ReadWholeFile(DocumentChoicesFilePath(), &text)
               ? ParseDocumentChoicesFile(text)
               : DocumentChoicesFile{};
}

// The folder of scans that choose none of their own.
std::string SettingsFolder() {
    const std::optional<ZiviVuroSettings> stored = StoredSettings();
    return stored ? stored->save_folder : DefaultSettings(/*create_folder=*/false).save_folder;
}

// --settings with `words` and, with `pages`, those choices made the ones
// of the scans with `codes`: one run, so they are written together or not
// at all.
std::string SettingsWithPages(std::vector<std::string> words, const std::string& codes,
                              const ScannersServices::PageChoices* pages) {
    if (pages != nullptr && !codes.empty()) {
        const std::vector<std::string> choices =
            PageChoiceWords(StoredDocumentChoices(), SettingsFolder(), codes, *pages);
        words.insert(words.end(), choices.begin(), choices.end());
    }
    return words.empty() ? std::string() : Settings(words);
}

// The package's model, which decides some codes' meaning.
ModelFlags PackageModel() {
    ModelFlags flags;
    static_cast<void>(GetVORNPath(&flags));
    return flags;
}

}  // namespace

long ReceiverPid(const std::string& json) {
    const std::string key = "\"pid\": ";
    const std::size_t at = json.find(key);
    if (at == std::string::npos) {
        return 0;
    }
    char* end = nullptr;
    const long pid = std::strtol(json.c_str() + at + key.size(), &end, 10);
    return pid > 0 ? pid : 0;
}

ScannersServices::ReceiverState ConfiguredScannersServices::LoadReceiverState() {
    std::erase_if(scans_, [](int pid) {
        int status = 0;
        return ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) != 0;
    });
    ReceiverState state;
    const std::string runtime = platform::RuntimeDirectory();
    if (runtime.empty() ||
        !platform::ReadWholeFile(runtime + "/" + kReceiverStatusFileName, &state.json)) {
        state.json.clear();
        return state;
    }
    const long pid = ReceiverPid(state.json);
    state.running = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
    return state;
}

ScannersServices::ServiceState ConfiguredScannersServices::LoadServiceState() {
    ServiceState state;
    const auto enabled = SystemctlAnswer(true, {"is-enabled", kReceiverUnit});
    const auto active = SystemctlAnswer(true, {"is-active", kReceiverUnit});
    // Without a user manager both say nothing on standard output.
    state.known = enabled && active;
    state.enabled = enabled == "enabled";
    state.active = active == "active";
    return state;
}

std::vector<ScannersServices::NetworkScanner> ListNetworkScanners(
    const std::vector<std::string>& specs, const std::vector<NetworkDevice>& answered) {
    using NetworkScanner = ScannersServices::NetworkScanner;
    const auto configured = [&specs](const std::string& spec) {
        return std::find(specs.begin(), specs.end(), spec) != specs.end();
    };
    std::vector<NetworkScanner> scanners;
    for (const NetworkDevice& device : answered) {
        scanners.push_back({device.address, device.name, device.model, device.address, true,
                            configured(device.address) || configured("auto")});
    }
    for (const std::string& spec : specs) {
        const bool listed =
            std::any_of(scanners.begin(), scanners.end(),
                        [&spec](const NetworkScanner& s) { return s.spec == spec; });
        if (!listed) {
            scanners.push_back({spec, {}, {}, spec == "auto" ? std::string() : spec, false, true});
        }
    }
    return scanners;
}

std::vector<ScannersServices::NetworkScanner> ConfiguredScannersServices::FindNetworkScanners() {
    const NetworkCommands* network = NetworkLibrary();
    if (network == nullptr) {
        return {};
    }
    return ListNetworkScanners(StoredNetworkSettings(network).scanners,
                               network->find_network_devices());
}

ScannersServices::Destination ReadDestination(const std::string& name, const std::string& codes,
                                              const ModelFlags& flags) {
    ScannersServices::Destination destination;
    destination.name = name;
    destination.codes = codes;
    const auto code = [&codes](std::size_t position) -> std::optional<std::uint8_t> {
        if (position >= codes.size() || codes[position] < '0') {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(codes[position] - '0');
    };
    if (const auto resolution = code(kResolutionPosition)) {
        destination.dpi = ResolutionFromCode(*resolution).value_or(0);
    }
    if (const auto colour = code(kColourPosition); colour && *colour <= kLastColourCode) {
        destination.colour = *colour;
    }
    if (const auto paper = code(kPaperPosition)) {
        destination.paper = PaperNameFromCode(*paper, flags.merro_a3);
    }
    if (const auto type = code(kSaveTypePosition)) {
        const SaveType save = SaveTypeFromCode(*type, flags.tevin);
        if (save.known) {
            switch (save.file_type) {
                case kSaveTif:
                    destination.file_type = "TIFF";
                    break;
                case kSaveJpg:
                    destination.file_type = "JPG";
                    break;
                case kSavePdf:
                    destination.file_type = "PDF";
                    break;
                case kSaveOfd:
                    destination.file_type = "OFD";
                    break;
                case kSavePng:
                    destination.file_type = "PNG";
                    break;
                case kSaveBmp:
                    destination.file_type = "BMP";
                    break;
                default:
                    break;
            }
        }
    }
    if (const auto source = code(kSourcePosition); source && *source <= 2) {
        destination.source = *source;
    }
    destination.one_file = codes.size() > kSourcePosition + 1 && codes[kSourcePosition + 1] == '1';
    return destination;
}

std::vector<ScannersServices::Destination> ConfiguredScannersServices::Destinations() {
    const ModelFlags flags = PackageModel();
    std::vector<Destination> destinations;
    for (const auto& destination :
         wsd::EffectiveDestinations(StoredNetworkSettings(NetworkLibrary()))) {
        destinations.push_back(ReadDestination(destination.name, destination.codes, flags));
    }
    return destinations;
}

std::vector<int> ConfiguredScannersServices::Resolutions() {
    std::vector<int> dpis;
    for (std::uint8_t code = 0; code < 10; ++code) {
        if (const auto dpi = ResolutionFromCode(code)) {
            dpis.push_back(*dpi);
        }
    }
    std::sort(dpis.begin(), dpis.end());
    return dpis;
}

std::vector<ScannersServices::PaperChoice> ConfiguredScannersServices::Papers() {
    const ModelFlags flags = PackageModel();
    std::vector<PaperChoice> papers;
    std::vector<std::string> named;
    for (std::uint8_t code = 0; code < 40; ++code) {
        const std::string name = PaperNameFromCode(code, flags.merro_a3);
        // The full area (code 4) and repeats of a size are left out.
        if (name.empty() || code == 4 ||
            std::find(named.begin(), named.end(), name) != named.end()) {
            continue;
        }
        named.push_back(name);
        papers.push_back({code, name});
    }
    return papers;
}

std::string ConfiguredScannersServices::CodesOf(const Destination& destination, int paper_code) {
    const auto resolution = ResolutionCodeForWord(std::to_string(destination.dpi));
    const auto type = SaveTypeCodeForWord(destination.file_type);
    if (!resolution || !type || destination.colour < 0 || destination.colour > 2 ||
        destination.source < 0 || destination.source > 2 || paper_code < 0 || paper_code > 40) {
        return {};
    }
    std::string codes(6, '0');
    codes[kResolutionPosition] = *resolution;
    codes[kColourPosition] = static_cast<char>('0' + destination.colour);
    codes[kPaperPosition] = static_cast<char>('0' + paper_code);
    codes[kSaveTypePosition] = *type;
    codes[kSourcePosition] = static_cast<char>('0' + destination.source);
    codes[kSourcePosition + 1] = destination.one_file ? '1' : '0';
    return codes;
}

ScannersServices::PageChoices ConfiguredScannersServices::PageChoicesOf(const std::string& codes) {
    return ReadPageChoices(StoredDocumentChoices(), SettingsFolder(), codes);
}

std::vector<std::string> ConfiguredScannersServices::OcrLanguages() {
    return InstalledLanguages(TessdataFolder());
}

std::string ConfiguredScannersServices::ChangeDestination(const std::string& old_name,
                                                          const std::string& name,
                                                          const std::string& codes,
                                                          const PageChoices* pages) {
    std::vector<std::string> words;
    if (!old_name.empty() && (old_name != name || codes.empty())) {
        words.insert(words.end(), {"--destination", old_name + "="});
    }
    if (!codes.empty()) {
        words.insert(words.end(), {"--destination", name + "=" + codes});
    }
    return SettingsWithPages(std::move(words), codes, pages);
}

std::string ConfiguredScannersServices::CheckScanner(const std::string& spec) {
    constexpr auto kCheckWait = std::chrono::seconds(90);
    const platform::ProgramRun run = platform::RunProgramBounded(
        {platform::ModuleFilePath(), "--check-network-scanner", spec}, kCheckWait, 16384, 65536);
    std::string said = TrimmedLineEnds(run.output);
    const std::string error = TrimmedLineEnds(run.error_output);
    if (!error.empty()) {
        said += (said.empty() ? "" : "\n") + error;
    }
    if (run.timed_out) {
        said +=
            (said.empty() ? "" : "\n") + std::string("The check took too long and was stopped.");
    }
    return said.empty() ? "The check could not be run." : said;
}

std::string ConfiguredScannersServices::PanelEntry(const std::string& name) {
    return brelvin::PanelEntry(name);
}

std::string ConfiguredScannersServices::ScanNow(const Destination& destination,
                                                const std::string& device_path,
                                                const std::string& scanner) {
    // Only a network scanner's path: nothing else is scanned from here.
    if (device_path.rfind("wsd:", 0) != 0 || destination.codes.empty()) {
        return "no scanner is served";
    }
    const pid_t pid = platform::StartProgram(
        {platform::ModuleFilePath(), "-PUSH_PARAM", device_path, destination.codes},
        {std::string(kDestinationVariable) + "=" + destination.name,
         std::string(kDeviceNameVariable) + "=" + scanner});
    if (pid <= 0) {
        return "the scan could not be started";
    }
    scans_.push_back(static_cast<int>(pid));
    return {};
}

std::vector<ScannersServices::LocalScanner> ParseLocalScanners(const std::string& listed) {
    std::vector<ScannersServices::LocalScanner> scanners;
    for (std::size_t at = 0; at < listed.size();) {
        const std::size_t end = std::min(listed.find('\n', at), listed.size());
        const std::string line = listed.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos || colon == 0 || line.front() == '(') {
            continue;  // "(SANE could not be started: ...)" and the like
        }
        const std::string device = line.substr(0, colon);
        // The simulated device and the network scanners have no buttons
        // scanbd watches (and the button path refuses them).
        if (!button::IsValidSaneDeviceName(device)) {
            continue;
        }
        scanners.push_back({device, line.substr(colon + 2)});
    }
    return scanners;
}

std::vector<ScannersServices::LocalScanner> ConfiguredScannersServices::FindLocalScanners() {
    // In a program of its own: a SANE backend that hangs or crashes takes
    // only that one with it.
    constexpr auto kListWait = std::chrono::seconds(60);
    const platform::ProgramRun run = platform::RunProgramBounded(
        {platform::ModuleFilePath(), "--list-devices"}, kListWait, 4096, 65536);
    return ParseLocalScanners(run.output);
}

ScannersServices::ButtonPathState ConfiguredScannersServices::LoadButtonPath() {
    return DecideButtonPath(LoadButtonPathFacts());
}

std::string ConfiguredScannersServices::TurnOnButtonReceiver() {
    return ChangeUserUnit("enable", kButtonReceiverUnit,
                          "systemctl is not installed: the buttons' receiver cannot be turned on");
}

std::vector<ScannersServices::Button> ListButtons(const button::ButtonCodes& stored,
                                                  const ModelFlags& flags) {
    std::vector<ScannersServices::Button> buttons;
    for (const auto& [where, codes] : stored) {
        const std::string device = where.first == button::kAllDevices ? "" : where.first;
        buttons.push_back(
            {device, where.second, ReadDestination(where.second, codes, flags), true});
    }
    // The buttons devices have (scanbd's actions), where no entry for all
    // devices gives them codes of their own.
    for (const char* key : {"scan", "start", "pdf", "file", "email", "copy"}) {
        if (stored.count({std::string(button::kAllDevices), key}) == 0) {
            buttons.push_back(
                {"", key, ReadDestination(key, button::DefaultCodes(key), flags), false});
        }
    }
    return buttons;
}

std::vector<ScannersServices::Button> ConfiguredScannersServices::Buttons() {
    std::string text;
    const button::ButtonCodes stored = platform::ReadWholeFile(ButtonCodesFilePath(), &text)
                                           ? button::ParseButtonCodes(text)
                                           : button::ButtonCodes{};
    return ListButtons(stored, PackageModel());
}

std::vector<std::string> ButtonWords(const std::string& old_device, const std::string& old_key,
                                     const std::string& device, const std::string& key,
                                     const std::string& codes) {
    // (device, "--button" value), every device's first: --device holds for
    // the --button options after it, and nothing names every device again.
    std::vector<std::pair<std::string, std::string>> changes;
    const bool moved = old_device != device || old_key != key;
    if (!old_key.empty() && (moved || codes.empty())) {
        changes.emplace_back(old_device, old_key + "=");
    }
    if (!codes.empty()) {
        changes.emplace_back(device, key + "=" + codes);
    }
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) {
        return a.first.empty() && !b.first.empty();
    });
    std::vector<std::string> words;
    std::string named;
    for (const auto& [where, value] : changes) {
        if (!where.empty() && where != named) {
            words.insert(words.end(), {"--device", where});
            named = where;
        }
        words.insert(words.end(), {"--button", value});
    }
    return words;
}

std::string ConfiguredScannersServices::ChangeButton(
    const std::string& old_device, const std::string& old_key, const std::string& device,
    const std::string& key, const std::string& codes, const PageChoices* pages) {
    return SettingsWithPages(ButtonWords(old_device, old_key, device, key, codes), codes, pages);
}

std::string ConfiguredScannersServices::SetUpScanner(const std::string& spec) {
    return Settings({"--network-scanner", spec});
}

std::string ConfiguredScannersServices::RemoveScanner(const std::string& spec) {
    return Settings({"--remove-network-scanner", spec});
}

std::string ConfiguredScannersServices::StartReceiver() {
    return ChangeUserUnit("enable", kReceiverUnit,
                          "systemctl is not installed: the receiver's service cannot be started");
}

std::string ConfiguredScannersServices::StopReceiver() {
    return ChangeUserUnit("disable", kReceiverUnit,
                          "systemctl is not installed: the receiver's service cannot be stopped");
}

}  // namespace brelvin
