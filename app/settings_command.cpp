#include "app/settings_command.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "brelvin_resource_ids.h"
#include "config/settings_checks.h"
#include "config/settings_file.h"
#include "platform/local_time.h"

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

std::string Describe(const ZiviVuroSettings& settings) {
    return "folder: " + settings.m_szSavePath + "\n" +
           "open-file: " + (settings.m_bAutoOpenFile != 0 ? "yes" : "no") + "\n" +
           "open-folder: " + (settings.m_bOpenFolder != 0 ? "yes" : "no") + "\n";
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
    for (std::size_t i = 2; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) {
            return Refuse(option + " needs a value");
        }
        const std::string& value = args[i + 1];
        if (option == "--folder") {
            folder = Absolute(value);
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
    if (!folder && !open_file && !open_folder) {
        Print(stdout, Describe(settings));
        return 0;
    }
    if (folder) {
        // The dialog's checks, in its order, with its messages.
        if (const std::uint32_t problem = CheckSaveFolder(*folder, platform::CurrentLocalTime())) {
            const std::string title = resources.String(IDS_ERROR_TITLE);
            const std::string message = resources.String(problem);
            Print(stderr, (title.empty() ? message : title + ": " + message) + "\n");
            return 1;
        }
        settings.m_szSavePath = *folder;
    }
    if (open_file) {
        settings.m_bAutoOpenFile = *open_file;
    }
    if (open_folder) {
        settings.m_bOpenFolder = *open_folder;
    }
    if (!SaveSettings(settings)) {
        Print(stderr,
              "brelvin: the settings could not be written to " + GetSettingsFilePath() + "\n");
        return 1;
    }
    Print(stdout, Describe(settings));
    return 0;
}

}  // namespace brelvin
