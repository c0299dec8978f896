// The per-user and system folders the program keeps its files in.
//
//   system configuration directory  first entry of $XDG_CONFIG_DIRS, else /etc/xdg
//   application-data folder         $XDG_CONFIG_HOME, else ~/.config
//   pictures / documents folder     XDG_PICTURES_DIR / XDG_DOCUMENTS_DIR from
//                                   ~/.config/user-dirs.dirs, else ~/Pictures, ~/Documents
//
// All results are absolute paths without a trailing "/", or empty when the
// folder cannot be named.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brelvin::platform {

std::string SystemConfigDirectory();

// The user's home directory ($HOME, else the password database).
std::string HomeDirectory();

// The application-data folder; with `create` it is created (with its parents)
// when missing. Empty when it cannot be named or created.
std::string AppDataDirectory(bool create);

std::string PicturesDirectory();
std::string DocumentsDirectory();

// The folder that the text of a user-dirs.dirs names for `key` (for example
// "XDG_PICTURES_DIR"): the last line of the form KEY="$HOME/..." or
// KEY="/absolute/path", without a trailing "/"; other forms are ignored, as
// the file's own documentation requires. `home` replaces "$HOME".
std::optional<std::string> ParseUserDir(std::string_view text, std::string_view key,
                                        std::string_view home);

// Every system this program runs on counts as major version 6 or higher
// (the rule that picks the pictures folder over the documents folder).
constexpr int kSystemMajorVersion = 10;

}  // namespace brelvin::platform
