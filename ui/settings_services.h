// What the settings dialog needs of the program: the stored settings, the
// checks of a new folder, the help page and the dialog's title. The desktop
// interface lives in a library of its own and gets these through its entry
// point rather than by resolving the program's functions.
#pragma once

#include <cstdint>
#include <string>

#include "config/settings_file.h"

namespace brelvin {

class SettingsServices {
  public:
    virtual ~SettingsServices() = default;

    // The stored settings (the defaults, saved, when there are none).
    virtual ZiviVuroSettings LoadSettings() = 0;
    // False when nothing was written.
    virtual bool SaveSettings(const ZiviVuroSettings& settings) = 0;
    // 0 when `folder` may be the save folder, else the message's string id.
    virtual std::uint32_t CheckSaveFolder(const std::string& folder) = 0;
    virtual std::string HelpFilePath() = 0;
    virtual std::string DialogTitle() = 0;
};

// The services as the program provides them, from the product
// configuration and the settings file.
class ConfiguredSettingsServices : public SettingsServices {
  public:
    ZiviVuroSettings LoadSettings() override;
    bool SaveSettings(const ZiviVuroSettings& settings) override;
    std::uint32_t CheckSaveFolder(const std::string& folder) override;
    std::string HelpFilePath() override;
    std::string DialogTitle() override;
};

}  // namespace brelvin
