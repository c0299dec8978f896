// Reading ini files with the lookup rules drivers packages rely on: section
// and key names match without regard to (ASCII) case, names and values are
// trimmed, a value enclosed in a matching pair of quotes loses the quotes, the
// first matching key wins, and anything missing gives the caller's default.
//
// Files may be UTF-8 (with or without a byte-order mark) or UTF-16LE with a
// byte-order mark; lines may end in LF or CR LF. Lines that begin with ";"
// are comments. A ";" inside a value is part of the value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brelvin::platform {

class IniFile {
  public:
    // Reads and parses the file; nullopt when it cannot be read.
    static std::optional<IniFile> Load(const std::string& path);
    static IniFile Parse(std::string_view utf8_text);

    [[nodiscard]] bool HasSection(std::string_view section) const;
    // The sections' names as the file spells them, in its order.
    const std::vector<std::string>& Sections() const { return sections_; }
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

  private:
    struct Entry {
        std::string section;
        std::string key;
        std::string value;
    };
    std::vector<std::string> sections_;
    std::vector<Entry> entries_;
};

// One value, or `default_value` when the file, section or key is missing.
std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view default_value = {});

// Decodes file bytes to UTF-8 by their byte-order mark (UTF-16LE, UTF-8) or
// as UTF-8 when there is none.
std::string DecodeTextFile(std::string_view bytes);

}  // namespace brelvin::platform
