// The per-user and system folders the program keeps its files in.
//
//   system configuration directories the entries of $XDG_CONFIG_DIRS, else /etc/xdg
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
#include <vector>

namespace brelvin::platform {

// The first system configuration directory: where a file of the system
// configuration is made when no directory holds it yet.
std::string SystemConfigDirectory();

// Every system configuration directory, most important first: the absolute
// entries of $XDG_CONFIG_DIRS (relative ones are ignored, as the base
// directory rules say), or /etc/xdg when there are none.
std::vector<std::string> SystemConfigDirectories();

// The system configuration file `relative` ("brelvin-sti/handlers.ini"): the
// first directory's that holds it, in order, so that a session that puts a
// folder of its own before /etc/xdg still finds what was installed there;
// the first directory's when none holds it.
std::string SystemConfigFile(std::string_view relative);

// The user's home directory ($HOME, else the password database).
std::string HomeDirectory();

// The user's login name, from the password database (empty when it has no
// entry).
std::string UserName();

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
