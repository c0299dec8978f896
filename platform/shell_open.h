// Opening a file with its default application, or a folder in the file
// manager: `xdg-open <path>`, started directly (no shell, so the path is
// never interpreted) and not waited for.
#pragma once

#include <string>

namespace brelvin::platform {

// False when xdg-open could not be started.
bool ShellOpen(const std::string& path);

}  // namespace brelvin::platform
