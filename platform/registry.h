// The machine-wide registry, kept as the ini file "registry.ini" in the system
// configuration directory. A key path (written as in the registry, with
// backslashes) is a section name, a value name is a key in that section:
//
//   [SOFTWARE\Vendor\Scanner]
//   Language=English
//
// Key and value names match without regard to case, as in the registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brelvin::platform {

// Path of the registry file.
std::string RegistryFilePath();

class RegistryKey {
  public:
    // Opens a key for reading. The empty path is the root, which always
    // opens; any other key opens when its section exists.
    static std::optional<RegistryKey> Open(std::string_view key_path);

    // A string value. nullopt when it is missing or when it needs more than
    // `buffer_bytes` bytes as UTF-16 with its terminator (the caller's
    // buffer size, as a registry read into a fixed buffer would fail).
    std::optional<std::string> ReadString(std::string_view value_name,
                                          std::size_t buffer_bytes) const;

  private:
    std::string key_path_;
};

}  // namespace brelvin::platform
