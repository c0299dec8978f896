#include "platform/ini_file.h"

#include <fstream>

#include "platform/text_encoding.h"

namespace brelvin::platform {
namespace {

std::string_view Trim(std::string_view s) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && is_space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view Unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

}  // namespace

std::string DecodeTextFile(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string units;
        units.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        return Utf16ToUtf8(units);
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    return std::string(bytes);
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile ini;
    std::string current;
    bool in_section = false;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        line = Trim(line);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const auto close = line.find(']');
            const std::string_view name =
                Trim(close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1));
            current = std::string(name);
            in_section = true;
            ini.sections_.push_back(current);
            continue;
        }
        const auto eq = line.find('=');
        if (!in_section || eq == std::string_view::npos) {
            continue;  // Keys before the first section and lines without "=" are not looked up.
        }
        ini.entries_.push_back(Entry{current, std::string(Trim(line.substr(0, eq))),
                                     std::string(Unquote(Trim(line.substr(eq + 1))))});
    }
    return ini;
}

std::optional<IniFile> IniFile::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return Parse(DecodeTextFile(bytes));
}

bool IniFile::HasSection(std::string_view section) const {
    for (const auto& name : sections_) {
        if (EqualsIgnoringAsciiCase(name, section)) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    for (const auto& entry : entries_) {
        if (EqualsIgnoringAsciiCase(entry.section, section) &&
            EqualsIgnoringAsciiCase(entry.key, key)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view default_value) {
    const auto ini = IniFile::Load(path);
    if (!ini) {
        return std::string(default_value);
    }
    auto value = ini->Get(section, key);
    return value ? *value : std::string(default_value);
}

}  // namespace brelvin::platform
