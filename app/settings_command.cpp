/*
 * Runs the settings command: reads option and value pairs, applies them to four stored records
 * (the settings, the buttons' codes, the network scanners, the document choices) and prints the
 * result. The pairs are first parsed into pending changes, so a bad word is refused before any of
 * these files is written. Then each file is read, both to change it and to keep its old text for
 * putting it back. The writes follow in a fixed order, and a failure undoes the ones before it.
 * With no change asked for, the stored state is printed and nothing is written. The network file
 * goes through a library that is loaded only when a scanner is named or the file exists.
 */
#include "app/settings_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/network_module.h"
#include "app/settings_files.h"
#include "brelvin_resource_ids.h"
#include "button/button_codes.h"
#include "button/button_event.h"
#include "codes/push_codes.h"
#include "config/document_choices.h"
#include "config/name_template.h"
#include "config/product_config.h"
#include "config/settings_checks.h"
#include "config/settings_file.h"
#include "ocr/text_languages.h"
#include "output/file_naming.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/special_folders.h"
#include "platform/text_encoding.h"
#include "wsd/network_settings.h"

namespace brelvin {
namespace {

// Written by length and not as a format string, so a '%' in a folder name or a device's text comes
// out as it is. The flush keeps stdout and stderr in the order of the calls when both go to the
// same place.
void Print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// The numbers are what the settings record keeps for its two switches. Only the exact lower-case
// words count: "Yes", "1" or an empty value give nullopt, which the caller turns into a refusal.
std::optional<std::int32_t> YesNo(const std::string& value) {
    if (value == "yes") {
        return 1;
    }
    if (value == "no") {
        return 0;
    }
    return std::nullopt;
}

// The name the next scan with `codes` would get under `choices`, with
// sample values for what only the scan knows.
std::string NextNamePreview(const std::string& folder, const std::string& codes,
                            const DocumentChoices& choices) {
    // Only the time and the user name are real; the other fields are fixed samples, so the preview
    // shows the shape of the name and not a name that is sure to be used.
    NameFields sample;
    sample.time = platform::CurrentLocalTime();
    sample.destination = "Destination";
    sample.device = "Scanner";
    sample.user = platform::UserName();
    sample.pages = 1;
    sample.first_line = "First line of the text";
    sample.text_date = "2027-01-31";
    sample.code = "CODE";
    // The digit at kSaveTypePosition chooses the file type. Codes too short to have it, such as
    // the empty string Describe passes for the choices for all scans, count as PDF; the size test
    // also keeps the index inside the string.
    const auto save_type =
        codes.size() > kSaveTypePosition
            ? SaveTypeFromCode(static_cast<std::uint8_t>(codes[kSaveTypePosition] - '0'), false)
            : SaveType{kSavePdf, true};
    const std::string extension = GetFileExtension(save_type.file_type).value_or("pdf");
    // A folder among the choices goes before the settings' folder. The slash is added only where
    // it is missing: "/scans" and "/scans/" both give "/scans/NAME.pdf", and an empty folder gives
    // the bare name.
    const std::string& in = choices.folder.empty() ? folder : choices.folder;
    return (in.empty() || in.back() == '/' ? in : in + "/") +
           FillNameTemplate(choices.name, sample, 1) + "." + extension;
}

// Builds the whole listing as "name: value" lines. It serves both the plain listing and the output
// after a change, where it is given the changed records, so the user sees the same form in both
// cases.
std::string Describe(const ZiviVuroSettings& settings, const DocumentChoicesFile& choices_file,
                     const button::ButtonCodes& buttons, const wsd::NetworkSettings& network) {
    const DocumentChoices& choices = choices_file.all;
    std::string text = "folder: " + settings.save_folder + "\n" +
                       "open-file: " + (settings.m_bAutoOpenFile != 0 ? "yes" : "no") + "\n" +
                       "open-folder: " + (settings.m_bOpenFolder != 0 ? "yes" : "no") + "\n";
    // A fresh DocumentChoices gives the default value of each choice. A choice still at its
    // default is left out unless it is marked always_written, which keeps the listing short.
    const DocumentChoices unchosen;
    for (const PageChoice& choice : AllPageChoices()) {
        // The folder for all scans is the settings' own, above.
        const std::string value = choice.show(choices);
        if (choice.option != "folder" &&
            (choice.always_written || value != choice.show(unchosen))) {
            text += std::string(choice.option) + ": " + value + "\n";
        }
    }
    if (!choices.name.empty()) {
        text += "next name: " + NextNamePreview(settings.save_folder, "", choices) + "\n";
    }
    // One line per code set with its own choices, in the order of AllPageChoices and not of the
    // stored map. The preview below uses choices_file.For(codes), not the overrides alone, so a
    // name chosen for all scans can show here too.
    for (const auto& [codes, own] : choices_file.by_codes) {
        text += "codes " + codes + ":";
        for (const PageChoice& choice : AllPageChoices()) {
            if (const auto value = own.find(choice.key); value != own.end()) {
                text += " " + std::string(choice.option) + " " + value->second;
            }
        }
        text += "\n";
        const DocumentChoices theirs = choices_file.For(codes);
        if (!theirs.name.empty()) {
            text += "codes " + codes +
                    " next name: " + NextNamePreview(settings.save_folder, codes, theirs) + "\n";
        }
    }
    for (const auto& [where, codes] : buttons) {
        // The map's key is the pair (device, button). An entry for all devices prints as "button:
        // scan=220211", one for a single device with the device's name and a space before "scan".
        text += "button: " + (where.first == button::kAllDevices ? "" : where.first + " ") +
                where.second + "=" + codes + "\n";
    }
    for (const auto& scanner : network.scanners) {
        text += "network-scanner: " + scanner + "\n";
    }
    if (network.event_port != 0) {
        text += "event-port: " + std::to_string(network.event_port) + "\n";
    }
    // The destinations matter once a network scanner is set up.
    if (network.scanners.empty() && network.destinations.empty()) {
        return text;
    }
    // An empty list means that the defaults are in force, so the lines are marked "(default)". The
    // first change to a destination turns them into stored entries (ApplyNetworkChanges), and the
    // mark goes.
    const bool defaults = network.destinations.empty();
    for (const auto& destination : wsd::EffectiveDestinations(network)) {
        text += "destination: " + destination.name + "=" + destination.codes +
                (defaults ? " (default)" : "") + "\n";
    }
    return text;
}

// One "--button KEY=CODES" for `device`: nullopt codes remove the entry.
struct ButtonChange {
    // The device is the one in force when the --button was read, so a later --device does not
    // alter it.
    std::string device;
    std::string key;
    std::optional<std::string> codes;
};

// Returns the message of what is wrong, or nullopt when `change` is filled. "scan=220211" splits
// at the first '=' into key "scan" and codes "220211". "scan=" leaves `codes` unset, which means
// removal, so the caller must pass a fresh ButtonChange.
std::optional<std::string> ParseButtonChange(const std::string& device, const std::string& value,
                                             ButtonChange* change) {
    const std::size_t eq = value.find('=');
    if (eq == std::string::npos || !button::IsValidButtonKey(value.substr(0, eq))) {
        return "--button takes BUTTON[.KNOB]=CODES (e.g. scan=220211), not '" +
               button::Printable(value) + "'";
    }
    change->device = device;
    change->key = value.substr(0, eq);
    const std::string codes = value.substr(eq + 1);
    if (!codes.empty()) {
        if (const auto problem = button::CheckCodes(codes)) {
            return "--button " + change->key + ": " + *problem;
        }
        change->codes = codes;
    }
    return std::nullopt;
}

// Makes a folder or program independent of where the command was run: "scans" given in /home/u
// becomes "/home/u/scans", and in "/" it becomes "/scans" without a double slash. Only the current
// folder is put in front; "." and ".." parts stay. An empty path, or a failing getcwd, gives the
// text back unchanged.
std::string Absolute(const std::string& folder) {
    if (folder.empty() || folder.front() == '/') {
        return folder;
    }
    std::string here(4096, '\0');
    if (::getcwd(here.data(), here.size()) == nullptr) {
        return folder;
    }
    // getcwd ends its text with a NUL inside the 4096 bytes; without the cut, the rest of the
    // buffer would become part of the path.
    here.resize(here.find('\0'));
    return (here == "/" ? here : here + "/") + folder;
}

// One "--destination NAME=CODES": nullopt codes remove the destination.
struct DestinationChange {
    std::string name;
    std::optional<std::string> codes;
};

// Works as ParseButtonChange does: a message on failure, nullopt on success. "PDF=220201" sets
// codes and "PDF=" removes. The split is at the first '=', so a name can't hold one. The name is
// checked before the codes, also for a removal.
std::optional<std::string> ParseDestinationChange(const std::string& value,
                                                  DestinationChange* change) {
    const std::size_t eq = value.find('=');
    if (eq == std::string::npos) {
        return "--destination takes NAME=CODES (e.g. PDF=220201), not '" +
               button::Printable(value) + "'";
    }
    change->name = value.substr(0, eq);
    if (const auto problem = wsd::CheckDestinationName(change->name)) {
        return "--destination: " + *problem;
    }
    const std::string codes = value.substr(eq + 1);
    if (!codes.empty()) {
        if (const auto problem = button::CheckCodes(codes)) {
            return "--destination " + change->name + ": " + *problem;
        }
        change->codes = codes;
    }
    return std::nullopt;
}

// Changes only the record in memory; the caller writes it. The changes are applied in the order
// they were given, so adding and then removing the same scanner leaves it out.
void ApplyNetworkChanges(const std::vector<std::pair<std::string, bool>>& scanner_changes,
                         const std::vector<DestinationChange>& destination_changes,
                         wsd::NetworkSettings* network) {
    for (const auto& [scanner, add] : scanner_changes) {
        auto& list = network->scanners;
        // Erased in both cases: adding a scanner that is already listed moves it to the end and
        // makes no second entry, and removing one that is not listed does nothing.
        list.erase(std::remove(list.begin(), list.end(), scanner), list.end());
        if (add) {
            list.push_back(scanner);
        }
    }
    // Needed because a stored list replaces the defaults as a whole: starting from an empty one,
    // changing a single destination would drop all the other defaults.
    if (!destination_changes.empty() && network->destinations.empty()) {
        // The first change starts from the defaults the user saw.
        network->destinations = wsd::DefaultDestinations();
    }
    for (const auto& change : destination_changes) {
        auto& list = network->destinations;
        const auto same = [&](const wsd::NetworkDestination& d) { return d.name == change.name; };
        const auto found = std::find_if(list.begin(), list.end(), same);
        // Removing an unknown name does nothing. New codes for a known name are set in place, so
        // the destination keeps its position in the list; an unknown name goes to the end.
        if (!change.codes) {
            list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
        } else if (found != list.end()) {
            found->codes = *change.codes;
        } else {
            list.push_back({change.name, *change.codes});
        }
    }
}

// A language whose data is missing is kept as chosen (its package may come
// later), and the user hears what to install.
void WarnOfMissingLanguages(const std::string& ocr) {
    // These two values name no language, so there is no data to look for.
    if (ocr == kOcrOff || ocr == kOcrAuto) {
        return;
    }
    const std::string folder = TessdataFolder();
    for (const std::string& code : LanguageCodes(ocr)) {
        if (!LanguageInstalled(folder, code)) {
            Print(stderr, "brelvin: the text recognition data for '" + code +
                              "' is not installed (package " + LanguagePackage(code) +
                              "); documents are saved without text until it is\n");
        }
    }
}

// A page choice of a set of push codes given back to the choice for all.
constexpr std::string_view kDefaultChoice = "default";

// The page choices given, by the choice's key ("default": a code set's own
// choice goes).
using GivenChoices = std::map<std::string_view, std::string>;

// Without a code set, the values go into the choices for all scans. With one, only the choices
// given are touched, and the set's others stay. The caller has refused "default" without --codes,
// so the first branch never meets that word.
void ApplyChoices(const std::optional<std::string>& code_set, const GivenChoices& given,
                  DocumentChoicesFile* choices) {
    if (!code_set) {
        for (const PageChoice& choice : AllPageChoices()) {
            if (const auto value = given.find(choice.key); value != given.end()) {
                choice.set(choices->all, value->second);
            }
        }
        return;
    }
    // The [] makes an entry for a set that had none; the empty check at the end takes it away
    // again if nothing was stored in it.
    ChoiceOverrides& own = choices->by_codes[*code_set];
    for (const PageChoice& choice : AllPageChoices()) {
        const auto value = given.find(choice.key);
        if (value == given.end()) {
            continue;
        }
        // Erasing the override, and not storing the default value, lets the set follow the choice
        // for all scans again, later changes of that one included.
        if (value->second == kDefaultChoice) {
            own.erase(choice.key);
        } else {
            // As the file keeps it.
            DocumentChoices one;
            // Set on a scratch record and read back, the value is stored in the form show() gives,
            // which is also the form the listing compares and prints.
            choice.set(one, value->second);
            own[choice.key] = choice.show(one);
        }
    }
    // A set without overrides must not stay in the file, or the listing would show a bare "codes
    // 220211:" line. `own` refers into the map and must not be used after this erase.
    if (own.empty()) {
        choices->by_codes.erase(*code_set);
    }
}

// A code set's folder is made when it is chosen, so that its mistakes show
// now and not at the next press.
std::optional<std::string> MakeFolderForScans(const std::string& folder) {
    // A folder that is already there is taken as it is. The PathExists test that follows only
    // separates a file in the way from a folder that could not be made, so that the message fits.
    if (platform::IsDirectory(folder)) {
        return std::nullopt;
    }
    if (platform::PathExists(folder)) {
        return "'" + button::Printable(folder, 300) + "' is there, but not a folder";
    }
    if (!platform::CreateDirectoryTree(folder)) {
        return "the folder '" + button::Printable(folder, 300) + "' could not be made";
    }
    return std::nullopt;
}

// Returns the exit status 1, so a caller can report and leave in one statement. Failures to read
// or write a file are printed without it, since the help text would not explain them.
int Refuse(const std::string& why) {
    Print(stderr, "brelvin: " + why + "\nTry 'brelvin --help'.\n");
    return 1;
}

}  // namespace

// Returns 0 when the state was printed or changed, and 1 when a word was refused or a file could
// not be used. The first two entries of `args` are skipped; the rest must be option and value
// pairs. `resources` is used only for the messages of a refused folder.
int RunSettingsCommand(const std::vector<std::string>& args, const ResourceLibrary& resources) {
    std::optional<std::string> folder;
    std::optional<std::int32_t> open_file;
    std::optional<std::int32_t> open_folder;
    // The keys are string_views, so they must point to text that outlives the map; only keys of
    // PageChoice entries are put in. An option given twice keeps its last value.
    GivenChoices given;                   // the page choices, by key
    std::optional<std::string> code_set;  // the page choices are this code set's own
    // Applies to the --button options after it, until the next --device. In "--button scan=220211
    // --device D --button scan=220201" the first is for all devices and the second for D alone.
    std::string device(button::kAllDevices);
    std::vector<ButtonChange> button_changes;
    std::vector<std::pair<std::string, bool>> scanner_changes;  // (scanner, add)
    std::vector<DestinationChange> destination_changes;
    std::optional<unsigned short> event_port;
    // The network scanners' library, loaded once it is needed.
    const NetworkCommands* network_commands = nullptr;
    std::string network_unavailable;
    // Safe to call repeatedly: a loaded library is reused, and a failure that left a message is
    // not tried again. On false, network_unavailable holds the text to show.
    const auto load_network = [&] {
        if (network_commands == nullptr && network_unavailable.empty()) {
            network_commands = LoadNetworkCommands(&network_unavailable);
        }
        return network_commands != nullptr;
    };
    // Steps by two, so whatever follows an option is its value, even if it begins with "--".
    for (std::size_t i = 2; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) {
            return Refuse(option + " needs a value");
        }
        const std::string& value = args[i + 1];
        if (option == "--folder") {
            folder = value;  // made absolute below, unless it is a code set's "default"
        } else if (option == "--device") {
            if (!button::IsValidSaneDeviceName(value)) {
                return Refuse("--device takes a device name as scanimage -L lists it, not '" +
                              button::Printable(value) + "'");
            }
            device = value;
        } else if (option == "--button") {
            ButtonChange change;
            if (const auto problem = ParseButtonChange(device, value, &change)) {
                return Refuse(*problem);
            }
            button_changes.push_back(change);
        } else if (option == "--network-scanner" || option == "--remove-network-scanner") {
            if (!load_network()) {
                return Refuse(option + ": " + network_unavailable);
            }
            // The library does the check, which is why it must be loaded first. A spec to be
            // removed has to pass it as well.
            if (!network_commands->is_valid_scanner_spec(value)) {
                return Refuse(option +
                              " takes auto, a host name or address (optionally :PORT), or the "
                              "http URL of a device's metadata, not '" +
                              button::Printable(value) + "'");
            }
            scanner_changes.emplace_back(value, option == "--network-scanner");
        } else if (option == "--event-port") {
            event_port = wsd::ParseEventPort(value);
            if (!event_port) {
                return Refuse(
                    "--event-port takes a TCP port from " + std::to_string(wsd::kLowestEventPort) +
                    " to 65535 (the firewall rules open " +
                    std::to_string(wsd::kSuggestedEventPort) +
                    "), or 0 for one the system chooses, not '" + button::Printable(value) + "'");
            }
        } else if (option == "--destination") {
            DestinationChange change;
            if (const auto problem = ParseDestinationChange(value, &change)) {
                return Refuse(*problem);
            }
            destination_changes.push_back(change);
        } else if (option == "--codes") {
            if (!IsCodeSetName(value)) {
                return Refuse(
                    "--codes takes the 6 or 7 digits of a set of push codes (such as "
                    "220211), not '" +
                    button::Printable(value) + "'");
            }
            // Its place among the options doesn't matter: it holds for all page choices of the
            // command, also those before it, and the last --codes wins. That is why "default" and
            // --folder can only be settled after the loop.
            code_set = value;
        } else if (option == "--open-file" || option == "--open-folder") {
            const auto choice = YesNo(value);
            if (!choice) {
                return Refuse(option + " takes yes or no, not '" + button::Printable(value) + "'");
            }
            (option == "--open-file" ? open_file : open_folder) = choice;
        } else if (const PageChoice* choice =
                       option.size() > 2 && option.compare(0, 2, "--") == 0
                           ? FindPageChoice(std::string_view(option).substr(2))
                           : nullptr;
                   choice != nullptr && choice->option != "folder") {
            // A folder or program named from here is kept as an absolute path.
            std::string checked = value;
            // Only the part after the prefix is a path: "run:bin/sort" given in /home/u becomes
            // "run:/home/u/bin/sort". Other values of this choice pass unchanged.
            if (choice->option == "then") {
                for (const std::string_view kind : {"consume:", "run:"}) {
                    if (value.compare(0, kind.size(), kind) == 0) {
                        checked = std::string(kind) + Absolute(value.substr(kind.size()));
                    }
                }
            }
            // "default" is not a value of the choice but the word that takes an override away, so
            // it skips the check; ApplyChoices handles it.
            if (checked != kDefaultChoice) {
                if (const auto problem = choice->check(checked)) {
                    return Refuse(option + " takes " + std::string(choice->takes) +
                                  " (with --codes, or default), not '" + button::Printable(value) +
                                  "': " + *problem);
                }
            }
            given[choice->key] = checked;
        } else {
            return Refuse("unknown option '" + option + "'");
        }
    }

    const bool to_default = std::any_of(given.begin(), given.end(), [](const auto& entry) {
        return entry.second == kDefaultChoice;
    });
    // With --codes the folder is the code set's own; without, the one for
    // all scans, in the settings.
    if (code_set && folder) {
        // "default" names no folder here: it is neither made absolute nor created, and goes on to
        // ApplyChoices as the word itself.
        if (*folder != kDefaultChoice) {
            *folder = Absolute(*folder);
            if (const auto problem = FindPageChoice("folder")->check(*folder)) {
                return Refuse("--folder takes a folder, not '" + button::Printable(*folder) +
                              "': " + *problem);
            }
            if (const auto problem = MakeFolderForScans(*folder)) {
                return Refuse(*problem);
            }
        }
        given[FindPageChoice("folder")->key] = *folder;
        // Moved into the page choices, the folder must no longer count as one for all scans;
        // otherwise settings_change below would be true and the settings' own folder would be
        // overwritten.
        folder.reset();
    } else if (folder) {
        // Without --codes the word "default" has no special meaning for --folder: it is a relative
        // folder of that name.
        folder = Absolute(*folder);
    }
    if (to_default && !code_set) {
        return Refuse("default takes a set of push codes' own choice away: name them with --codes");
    }

    // Only a change of the three settings writes them: printing, or changing
    // the buttons or the network scanners, leaves a fresh home as it is.
    const bool settings_change = folder || open_file || open_folder;
    const std::optional<ZiviVuroSettings> stored = StoredSettings();
    ZiviVuroSettings settings =
        stored ? *stored : DefaultSettings(/*create_folder=*/settings_change);
    // The codes file as it is: parsed for the changes, kept to put back.
    const std::string codes_file = ButtonCodesFilePath();
    std::string old_codes;
    // Whether the file was there is kept apart from its text, because undoing a change differs: an
    // old file gets its text back, while a new one is removed.
    const bool had_codes = platform::ReadWholeFile(codes_file, &old_codes);
    button::ButtonCodes buttons =
        had_codes ? button::ParseButtonCodes(old_codes) : button::ButtonCodes{};
    const std::string network_file = NetworkSettingsFilePath();
    std::string old_network;
    const bool had_network = platform::ReadWholeFile(network_file, &old_network);
    const bool network_change =
        !scanner_changes.empty() || !destination_changes.empty() || event_port.has_value();
    // A stored file is parsed by the library, so the library is needed here even when no option
    // asked for it. If it is missing, a network change stops here, while other changes and the
    // listing go on without the scanners; the file itself is then left alone.
    if (had_network && !load_network()) {
        if (network_change) {
            // Written back unread, the file would lose its scanners.
            Print(stderr, "brelvin: " + network_file + " cannot be read: " + network_unavailable +
                              "; nothing was changed\n");
            return 1;
        }
        Print(stderr, "brelvin: the network scanners are not shown: " + network_unavailable + "\n");
    }
    wsd::NetworkSettings network = network_commands != nullptr && had_network
                                       ? network_commands->parse_network_settings(old_network)
                                       : wsd::NetworkSettings{};
    const std::string choices_path = DocumentChoicesFilePath();
    std::string old_choices;
    const bool had_choices = platform::ReadWholeFile(choices_path, &old_choices);
    DocumentChoicesFile choices =
        had_choices ? ParseDocumentChoicesFile(old_choices) : DocumentChoicesFile{};
    const bool choices_change = !given.empty();
    // --codes or --device alone counts as no change, since neither stores anything by itself, and
    // so leads to the listing.
    if (!settings_change && button_changes.empty() && !network_change && !choices_change) {
        Print(stdout, Describe(settings, choices, buttons, network));
        return 0;
    }
    if (folder) {
        // The record holds UTF-16: a name that is not UTF-8 would be stored
        // as another folder, and every scan would then fail.
        if (!platform::SurvivesUtf16(*folder)) {
            return Refuse(
                "the folder's name is not valid UTF-8, so the settings file cannot "
                "keep it: '" +
                button::Printable(*folder, 300) + "'");
        }
        // The dialog's checks, in its order, with its messages.
        if (const std::uint32_t problem = CheckSaveFolder(*folder, platform::CurrentLocalTime())) {
            // The problem found is the id of a message in the resources, and 0 means that the
            // folder passed. Without a title the message stands alone.
            const std::string title = resources.String(IDS_ERROR_TITLE);
            const std::string message = resources.String(problem);
            Print(stderr, (title.empty() ? message : title + ": " + message) + "\n");
            return 1;
        }
        settings.save_folder = *folder;
    } else if (settings_change && !platform::SurvivesUtf16(settings.save_folder)) {
        // Reached when only --open-file or --open-folder is changed. The record is saved as a
        // whole, so the folder already stored is written again and has to survive it too.
        return Refuse("the folder for scanned images, '" +
                      button::Printable(settings.save_folder, 300) +
                      "', is not valid UTF-8, so the settings file cannot keep it; choose "
                      "another with --folder");
    }
    const std::string settings_file = settings_change ? GetSettingsFilePath() : std::string();
    // Tested before the first write, so this failure leaves nothing to put back.
    if (settings_change && settings_file.empty()) {
        Print(stderr, "brelvin: the settings file's path is longer than " +
                          std::to_string(kMaxPathUnits - 1) +
                          " characters, so it cannot be written: " + SettingsFilePathForMessages() +
                          "\nSet XDG_CONFIG_HOME to a shorter folder.\n");
        return 1;
    }
    if (open_file) {
        settings.m_bAutoOpenFile = *open_file;
    }
    if (open_folder) {
        settings.m_bOpenFolder = *open_folder;
    }
    // All or nothing: the buttons' codes first, then the network scanners,
    // then the document choices, then the settings; when a later one cannot
    // be written, the earlier ones are put back as they were.
    const auto put_back_codes = [&] {
        // Does nothing if this command did not write the codes. The result is dropped on purpose:
        // the caller is already reporting the write that failed, and there is no further step to
        // fall back on.
        if (!button_changes.empty()) {
            static_cast<void>(had_codes ? platform::WriteFileAtomically(codes_file, old_codes)
                                        : platform::RemoveFile(codes_file));
        }
    };
    if (!button_changes.empty()) {
        // Taken in the order given, so the last change for the same device and button wins.
        // Erasing an entry that is not there does nothing.
        for (const auto& change : button_changes) {
            if (change.codes) {
                buttons[{change.device, change.key}] = *change.codes;
            } else {
                buttons.erase({change.device, change.key});
            }
        }
        if (!platform::WriteFileAtomically(codes_file, button::FormatButtonCodes(buttons))) {
            Print(stderr, "brelvin: the buttons' codes could not be written to " + codes_file +
                              "; nothing was changed\n");
            return 1;
        }
    }
    if (network_change) {
        // `network` holds the stored scanners and destinations here: had the file existed without
        // a library to parse it, the command would have ended above. So the text written keeps
        // what was not changed.
        ApplyNetworkChanges(scanner_changes, destination_changes, &network);
        if (event_port) {
            network.event_port = *event_port;
        }
        if (!platform::WriteFileAtomically(network_file, wsd::FormatNetworkSettings(network))) {
            put_back_codes();
            Print(stderr, "brelvin: the network scanners could not be written to " + network_file +
                              "; nothing was changed\n");
            return 1;
        }
    }
    const auto put_back_network = [&] {
        // Defined only after the network file's own write: when that write fails, just the
        // buttons' codes have to go back.
        if (network_change) {
            static_cast<void>(had_network ? platform::WriteFileAtomically(network_file, old_network)
                                          : platform::RemoveFile(network_file));
        }
    };
    if (choices_change) {
        ApplyChoices(code_set, given, &choices);
        if (!platform::WriteFileAtomically(choices_path, FormatDocumentChoicesFile(choices))) {
            put_back_codes();
            put_back_network();
            Print(stderr, "brelvin: the document choices could not be written to " + choices_path +
                              "; nothing was changed\n");
            return 1;
        }
    }
    // The last write, so its failure undoes up to three others. With none of the three settings
    // changed, SaveSettings is not called at all.
    if (settings_change && !SaveSettings(settings)) {
        put_back_codes();
        put_back_network();
        if (choices_change) {
            static_cast<void>(had_choices ? platform::WriteFileAtomically(choices_path, old_choices)
                                          : platform::RemoveFile(choices_path));
        }
        Print(stderr, "brelvin: the settings could not be written to " + settings_file +
                          "; nothing was changed\n");
        return 1;
    }
    Print(stdout, Describe(settings, choices, buttons, network));
    // Comes after the writes because missing data is no reason to refuse: the choice is stored,
    // the warning goes to stderr and the command still returns 0. "default" names no language and
    // is passed over.
    if (const auto ocr = given.find(FindPageChoice("ocr")->key);
        ocr != given.end() && ocr->second != kDefaultChoice) {
        WarnOfMissingLanguages(ocr->second);
    }
    return 0;
}

}  // namespace brelvin
