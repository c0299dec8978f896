#include "app/settings_command.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "app/button_events.h"
#include "brelvin_resource_ids.h"
#include "button/button_codes.h"
#include "button/button_event.h"
#include "config/product_config.h"
#include "config/settings_checks.h"
#include "config/settings_file.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/text_encoding.h"

namespace brelvin {
namespace {

void Print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::optional<std::int32_t> YesNo(const std::string& value) {
    if (value == "yes") {
        return 1;
    }
    if (value == "no") {
        return 0;
    }
    return std::nullopt;
}

std::string Describe(const ZiviVuroSettings& settings, const button::ButtonCodes& buttons) {
    std::string text = "folder: " + settings.m_szSavePath + "\n" +
                       "open-file: " + (settings.m_bAutoOpenFile != 0 ? "yes" : "no") + "\n" +
                       "open-folder: " + (settings.m_bOpenFolder != 0 ? "yes" : "no") + "\n";
    for (const auto& [where, codes] : buttons) {
        text += "button: " + (where.first == button::kAllDevices ? "" : where.first + " ") +
                where.second + "=" + codes + "\n";
    }
    return text;
}

// One "--button KEY=CODES" for `device`: nullopt codes remove the entry.
struct ButtonChange {
    std::string device;
    std::string key;
    std::optional<std::string> codes;
};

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

std::string Absolute(const std::string& folder) {
    if (folder.empty() || folder.front() == '/') {
        return folder;
    }
    std::string here(4096, '\0');
    if (::getcwd(here.data(), here.size()) == nullptr) {
        return folder;
    }
    here.resize(here.find('\0'));
    return (here == "/" ? here : here + "/") + folder;
}

int Refuse(const std::string& why) {
    Print(stderr, "brelvin: " + why + "\nTry 'brelvin --help'.\n");
    return 1;
}

}  // namespace

bool IsSettingsCommand(const std::vector<std::string>& args) {
    return args.size() >= 2 && args[1] == "--settings";
}

int RunSettingsCommand(const std::vector<std::string>& args, const ResourceLibrary& resources) {
    std::optional<std::string> folder;
    std::optional<std::int32_t> open_file;
    std::optional<std::int32_t> open_folder;
    std::string device(button::kAllDevices);
    std::vector<ButtonChange> button_changes;
    for (std::size_t i = 2; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) {
            return Refuse(option + " needs a value");
        }
        const std::string& value = args[i + 1];
        if (option == "--folder") {
            folder = Absolute(value);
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
        } else if (option == "--open-file" || option == "--open-folder") {
            const auto choice = YesNo(value);
            if (!choice) {
                return Refuse(option + " takes yes or no, not '" + value + "'");
            }
            (option == "--open-file" ? open_file : open_folder) = choice;
        } else {
            return Refuse("unknown option '" + option + "'");
        }
    }

    ZiviVuroSettings settings = LoadSettings();
    // The codes file as it is: parsed for the changes, kept to put back.
    const std::string codes_file = ButtonCodesFilePath();
    std::string old_codes;
    const bool had_codes = platform::ReadWholeFile(codes_file, &old_codes);
    button::ButtonCodes buttons =
        had_codes ? button::ParseButtonCodes(old_codes) : button::ButtonCodes{};
    if (!folder && !open_file && !open_folder && button_changes.empty()) {
        Print(stdout, Describe(settings, buttons));
        return 0;
    }
    const bool settings_change = folder || open_file || open_folder;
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
            const std::string title = resources.String(IDS_ERROR_TITLE);
            const std::string message = resources.String(problem);
            Print(stderr, (title.empty() ? message : title + ": " + message) + "\n");
            return 1;
        }
        settings.m_szSavePath = *folder;
    } else if (settings_change && !platform::SurvivesUtf16(settings.m_szSavePath)) {
        return Refuse("the folder for scanned images, '" +
                      button::Printable(settings.m_szSavePath, 300) +
                      "', is not valid UTF-8, so the settings file cannot keep it; choose "
                      "another with --folder");
    }
    const std::string settings_file = settings_change ? GetSettingsFilePath() : std::string();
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
    // All or nothing: the buttons' codes first, then the settings; when the
    // settings cannot be written, the codes are put back as they were.
    if (!button_changes.empty()) {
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
    if (settings_change && !SaveSettings(settings)) {
        if (!button_changes.empty()) {
            static_cast<void>(had_codes ? platform::WriteFileAtomically(codes_file, old_codes)
                                        : platform::RemoveFile(codes_file));
        }
        Print(stderr, "brelvin: the settings could not be written to " + settings_file +
                          "; nothing was changed\n");
        return 1;
    }
    Print(stdout, Describe(settings, buttons));
    return 0;
}

}  // namespace brelvin
