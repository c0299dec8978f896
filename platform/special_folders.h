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

#include <string>

namespace brelvin::platform {

std::string SystemConfigDirectory();

// The user's home directory ($HOME, else the password database).
std::string HomeDirectory();

// The application-data folder; with `create` it is created (with its parents)
// when missing. Empty when it cannot be named or created.
std::string AppDataDirectory(bool create);

std::string PicturesDirectory();
std::string DocumentsDirectory();

// Every system this program runs on counts as major version 6 or higher
// (the rule that picks the pictures folder over the documents folder).
constexpr int kSystemMajorVersion = 10;

}  // namespace brelvin::platform
