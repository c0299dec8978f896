/*
 * Answers registry reads from an ini file. A RegistryKey keeps only its section name; Open and
 * ReadString each load the file for themselves.
 */
#include "platform/registry.h"

#include "platform/ini_file.h"
#include "platform/special_folders.h"
#include "platform/text_encoding.h"

namespace brelvin::platform {

std::string RegistryFilePath() {
    return SystemConfigFile("registry.ini");
}

std::optional<RegistryKey> RegistryKey::Open(std::string_view key_path) {
    RegistryKey key;
    key.key_path_ = std::string(key_path);
    // The root opens even when the file cannot be loaded.
    if (key_path.empty()) {
        return key;
    }
    const auto ini = IniFile::Load(RegistryFilePath());
    if (!ini || !ini->HasSection(key_path)) {
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> RegistryKey::ReadString(std::string_view value_name,
                                                   std::size_t buffer_bytes) const {
    const auto ini = IniFile::Load(RegistryFilePath());
    if (!ini) {
        return std::nullopt;
    }
    auto value = ini->Get(key_path_, value_name);
    // Two bytes for each UTF-16 unit and the terminator: "English" needs (7 + 1) * 2 = 16, so a
    // 16-byte buffer is just enough.
    if (!value || (Utf16Length(*value) + 1) * 2 > buffer_bytes) {
        return std::nullopt;
    }
    return value;
}

}  // namespace brelvin::platform
