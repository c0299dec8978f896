// The private per-user temporary folder, ${TMPDIR:-/tmp}/brelvin-<uid>/,
// created with mode 0700. Fixed file names are safe only inside it, which is
// why it is refused when it exists but is not a directory of ours with mode
// 0700 (someone else could then read or swap our files).
#pragma once

#include <string>

namespace brelvin::platform {

// On success stores the folder with a trailing "/" and returns true.
bool PrivateTempDirectory(std::string* path);

}  // namespace brelvin::platform
