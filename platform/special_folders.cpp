#include "platform/special_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/file_system.h"
#include "platform/ini_file.h"

namespace brelvin::platform {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::optional<std::string> UserDir(const char* key) {
    const std::string home = HomeDirectory();
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') {
        if (home.empty()) {
            return std::nullopt;
        }
        config = home + "/.config";
    }
    std::string text;
    if (!ReadWholeFile(config + "/user-dirs.dirs", &text)) {
        return std::nullopt;
    }
    return ParseUserDir(text, key, home);
}

std::string UserFolder(const char* key, const char* fallback_name) {
    if (auto dir = UserDir(key)) {
        return *dir;
    }
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + "/" + fallback_name;
}

}  // namespace

std::optional<std::string> ParseUserDir(std::string_view text, std::string_view key,
                                        std::string_view home) {
    std::optional<std::string> found;
    const std::string prefix = std::string(key) + "=\"";
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        if (line.substr(0, prefix.size()) != prefix) {
            continue;
        }
        line.remove_prefix(prefix.size());
        const auto quote = line.find('"');
        if (quote == std::string_view::npos) {
            continue;
        }
        std::string value(line.substr(0, quote));
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) {
                continue;
            }
            value = std::string(home) + value.substr(5);
        } else if (value.empty() || value.front() != '/') {
            continue;
        }
        found = StripTrailingSlashes(value);
    }
    return found;
}

std::vector<std::string> SystemConfigDirectories() {
    std::vector<std::string> dirs;
    const std::string list = Env("XDG_CONFIG_DIRS");
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t end = std::min(list.find(':', at), list.size());
        const std::string entry = list.substr(at, end - at);
        at = end + 1;
        if (!entry.empty() && entry.front() == '/') {
            dirs.push_back(StripTrailingSlashes(entry));
        }
    }
    if (dirs.empty()) {
        dirs.emplace_back("/etc/xdg");
    }
    return dirs;
}

std::string SystemConfigDirectory() {
    return SystemConfigDirectories().front();
}

std::string SystemConfigFile(std::string_view relative) {
    const std::vector<std::string> dirs = SystemConfigDirectories();
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/" + std::string(relative);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            return path;
        }
    }
    return dirs.front() + "/" + std::string(relative);
}

namespace {

// A field of this user's entry in the password database (empty without one).
std::string OwnPasswordField(char* passwd::*field) {
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &result) == 0 && result != nullptr &&
        result->*field != nullptr) {
        return result->*field;
    }
    return {};
}

}  // namespace

std::string HomeDirectory() {
    std::string home = Env("HOME");
    if (!home.empty()) {
        return StripTrailingSlashes(home);
    }
    return StripTrailingSlashes(OwnPasswordField(&passwd::pw_dir));
}

std::string UserName() {
    return OwnPasswordField(&passwd::pw_name);
}

std::string AppDataDirectory(bool create) {
    std::string dir = Env("XDG_CONFIG_HOME");
    if (dir.empty() || dir.front() != '/') {
        const std::string home = HomeDirectory();
        if (home.empty()) {
            return {};
        }
        dir = home + "/.config";
    }
    dir = StripTrailingSlashes(dir);
    if (create && !CreateDirectoryTree(dir)) {
        return {};
    }
    return dir;
}

std::string PicturesDirectory() {
    return UserFolder("XDG_PICTURES_DIR", "Pictures");
}

std::string DocumentsDirectory() {
    return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
}

}  // namespace brelvin::platform
