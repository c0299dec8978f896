// Small file-system queries and operations on UTF-8 paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelvin::platform {

[[nodiscard]] bool PathExists(const std::string& path);
[[nodiscard]] bool IsDirectory(const std::string& path);

// Creates one directory level (mode 0777 before the umask). A directory that
// already exists counts as success.
bool CreateOneDirectory(const std::string& path);

// Creates a directory and any missing parents.
bool CreateDirectoryTree(const std::string& path);

[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string* contents);

// Writes all of `data` to the open file `fd`, through short writes and
// interruptions; false on an error.
[[nodiscard]] bool WriteAll(int fd, std::string_view data);

// Replaces `path` with `contents` so that readers see either the old or the
// new file, never a cut-down one: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over `path`.
// An existing file keeps its permission bits; with `mode`, the file has
// exactly those (a file of the user's alone: 0600). Returns false (and
// leaves the old file untouched) on any failure.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view contents,
                                       std::optional<unsigned> mode = std::nullopt);

// True when an existing file at `path` may be opened for writing.
[[nodiscard]] bool IsWritableFile(const std::string& path);

bool RemoveFile(const std::string& path);

// The size of a regular file.
[[nodiscard]] bool FileSize(const std::string& path, std::uint64_t* bytes);

// Moves a file, across file systems too (copy, then remove the original).
// The target is replaced. False, with the original in place, on failure.
[[nodiscard]] bool MoveFile(const std::string& from, const std::string& to);

// Creates `path` as a new, empty regular file: never through a link, never
// an existing file, never waiting on a FIFO. Returns 0 or the errno value.
[[nodiscard]] int CreateNewFile(const std::string& path);

// Proves that files can be created in `folder` (ending in "/") by creating
// and removing a probe file "<stem>temp.dat" (or, when another job's probe
// or any other file has that name, "<stem>temp-XXXXXX.dat" with six random
// letters and digits, as mkstemp makes them). Only the probe made here is
// removed. Returns 0 or the errno value of the failure.
[[nodiscard]] int ProbeFolder(const std::string& folder, const std::string& stem);

// Free bytes of the volume that holds `path` (all free bytes, including those
// kept for the administrator); a path that does not exist counts as on the
// volume of its nearest existing ancestor.
[[nodiscard]] bool FreeSpace(const std::string& path, std::uint64_t* bytes);

}  // namespace brelvin::platform
