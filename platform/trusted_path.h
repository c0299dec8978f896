// Whether a file may be trusted as what another account will run: a program
// that a daemon runs as its own user, or that a unit starts in another
// user's session, must be replaceable only by those who could run code as
// that account anyway.
#pragma once

#include <optional>
#include <string>

namespace brelvin::platform {

// Why `path` (an absolute path) is not safe to run for others, or nullopt
// when it is: the file and every folder above it must be owned by root or by
// this process's user, and no one else may write to them. A folder that
// others may write to counts only with the sticky bit (as /tmp has it), and
// then only because the entry below it is checked for its owner in turn.
// Links are followed as the system would follow them, each link checked as
// an entry of its folder.
std::optional<std::string> WhyNotTrusted(const std::string& path);

// The same for a folder in which files of our own are made (and checked
// for their owner), such as a temporary folder: the folder itself may be
// one that others may write to with the sticky bit, as /tmp is.
std::optional<std::string> WhyNotTrustedFolder(const std::string& path);

}  // namespace brelvin::platform
