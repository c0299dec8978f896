/*
 * Hands each request of the settings dialog to the program's own configuration functions and keeps
 * no state between calls.
 */
#include "ui/settings_services.h"

#include "config/product_config.h"
#include "config/settings_checks.h"
#include "platform/local_time.h"

namespace brelvin {

ZiviVuroSettings ConfiguredSettingsServices::LoadSettings() {
    // The namespace is needed: a bare LoadSettings() would find this member and call itself
    // without end.
    return brelvin::LoadSettings();
}

bool ConfiguredSettingsServices::SaveSettings(const ZiviVuroSettings& settings) {
    return brelvin::SaveSettings(settings);
}

std::uint32_t ConfiguredSettingsServices::CheckSaveFolder(const std::string& folder) {
    return brelvin::CheckSaveFolder(folder, platform::CurrentLocalTime());
}

std::string ConfiguredSettingsServices::HelpFilePath() {
    return GetHelpFilePath();
}

std::string ConfiguredSettingsServices::DialogTitle() {
    return ReadProductIniString(GetLanguageName(), kKeyPushUiTitle);
}

}  // namespace brelvin
