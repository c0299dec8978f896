// The private per-user temporary folder, ${TMPDIR:-/tmp}/brelvin-<uid>/,
// created with mode 0700. Fixed file names are safe only inside it, which is
// why it is refused when it exists but is not a directory of ours with mode
// 0700 (someone else could then read or swap our files). Another user who
// squats that name in a shared /tmp must not stop our jobs, so a refused
// folder gives way to one that nobody else can create: $XDG_RUNTIME_DIR/
// brelvin, else ${XDG_CACHE_HOME:-~/.cache}/brelvin/tmp. Both are found again
// by the next job, which looks there for pages of a job that was killed.
#pragma once

#include <string>
#include <vector>

namespace brelvin::platform {

// On success stores the folder with a trailing "/" and returns true; `note`
// (when given) then says why a fallback folder is used, or stays as it was.
// Otherwise `error` (when given) receives an errno value.
[[nodiscard]] bool PrivateTempDirectory(std::string* path, int* error = nullptr,
                                        std::string* note = nullptr);

// The session's runtime folder, $XDG_RUNTIME_DIR, when it is a real folder
// (not a link) of this user with mode 0700; empty otherwise. A kept
// environment (su without "-", sudo -E) hands root another user's folder,
// and a folder others may write to is no safer than /tmp.
std::string RuntimeDirectory();

// Every private folder that can be used, the usual one first, then the
// session's runtime folder: a page that cannot be written in one (a full
// disk that also holds the temporary folder) may still fit in the next.
std::vector<std::string> PrivateFolders();

// Every private folder a job of this user may have used (the usual one and
// both fallbacks) that exists now as a folder of this user's alone, each
// once, ending in "/". Nothing is created.
std::vector<std::string> ExistingPrivateFolders();

// Creates a new, empty file with a unique name that starts with `prefix` in
// `folder` (which ends in "/"). On success stores its path and returns true;
// otherwise `error` receives an errno value.
[[nodiscard]] bool CreateUniqueTempFile(const std::string& folder, const std::string& prefix,
                                        std::string* path, int* error);

// Creates a new folder (mode 0700) with a unique name that starts with
// `prefix` in `folder` (which ends in "/"), as mkdtemp does; stores its path
// without a trailing "/".
[[nodiscard]] bool CreateUniqueTempFolder(const std::string& folder, const std::string& prefix,
                                          std::string* path);

// Creates a new, empty file (O_EXCL, mode 0600) named `stem` + `extension`,
// or, when that exists, `stem`-1 + `extension`, `stem`-2 ...: a readable
// name that is still this job's alone.
[[nodiscard]] bool CreateNumberedTempFile(const std::string& folder, const std::string& stem,
                                          const std::string& extension, std::string* path,
                                          int* error);

}  // namespace brelvin::platform
