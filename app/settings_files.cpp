/*
 * Builds the paths of the user's side files around one folder: the button codes' path is worked
 * out first, and the other two functions reuse its directory part.
 */
#include "app/settings_files.h"

#include "button/button_codes.h"
#include "config/document_choices.h"
#include "config/settings_file.h"
#include "platform/module_path.h"
#include "platform/special_folders.h"
#include "wsd/network_settings.h"

namespace brelvin {

std::string ButtonCodesFilePath() {
    const std::string settings = GetSettingsFilePath();
    // Without a settings path the application data folder is used and created; the added slash
    // lets the file name follow directly.
    const std::string folder = settings.empty() ? platform::AppDataDirectory(/*create=*/true) + "/"
                                                : platform::DirectoryPart(settings);
    return folder + std::string(button::kButtonCodesFileName);
}

std::string NetworkSettingsFilePath() {
    return platform::DirectoryPart(ButtonCodesFilePath()) +
           std::string(wsd::kNetworkSettingsFileName);
}

std::string DocumentChoicesFilePath() {
    return platform::DirectoryPart(ButtonCodesFilePath()) + std::string(kDocumentChoicesFileName);
}

}  // namespace brelvin
