// The private per-user temporary folder, ${TMPDIR:-/tmp}/brelvin-<uid>/,
// created with mode 0700. Fixed file names are safe only inside it, which is
// why it is refused when it exists but is not a directory of ours with mode
// 0700 (someone else could then read or swap our files).
#pragma once

#include <string>

namespace brelvin::platform {

// On success stores the folder with a trailing "/" and returns true.
// Otherwise `error` (when given) receives an errno value.
bool PrivateTempDirectory(std::string* path, int* error = nullptr);

// Creates a new, empty file with a unique name that starts with `prefix` in
// `folder` (which ends in "/"). On success stores its path and returns true;
// otherwise `error` receives an errno value.
bool CreateUniqueTempFile(const std::string& folder, const std::string& prefix, std::string* path,
                          int* error);

}  // namespace brelvin::platform
