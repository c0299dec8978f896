// Where the running program lives: the package directory that holds its
// libraries.
#pragma once

#include <string>

namespace brelvin::platform {

// Full path of the running program file (from /proc/self/exe); empty if the
// system cannot tell.
std::string ModuleFilePath();

// The program's directory with a trailing "/" (empty if unknown).
std::string ModuleDirectory();

// The part of a path after its last "/".
std::string FileNamePart(const std::string& path);

// The part of a path up to and including its last "/" (empty if none).
std::string DirectoryPart(const std::string& path);

}  // namespace brelvin::platform
