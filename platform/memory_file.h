// A file that lives in memory only (memfd_create), for a library whose
// interface takes a path: it is named through /proc/self/fd, and goes with
// the object. Nothing of it reaches a disk, and nobody else can open it by a
// name of their own choosing.
#pragma once

#include <cstdio>
#include <string>

namespace brelvin::platform {

class MemoryFile {
  public:
    MemoryFile() = default;
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Makes the file; false when the system cannot (then nothing is held).
    [[nodiscard]] bool Create(const char* name);
    bool is_open() const { return fd_ >= 0; }

    // A stream to fill the file from its start, over what it held (its
    // memory is used again, not cleared and handed out anew); the caller
    // closes it (its own descriptor: the file stays). Null on failure.
    std::FILE* OpenForWriting() const;
    // Cuts the file to `bytes`, what the last filling wrote; false on failure.
    [[nodiscard]] bool Truncate(long bytes) const;

    // "/proc/self/fd/<n>": the path the file is opened by.
    std::string path() const;

  private:
    int fd_ = -1;
};

}  // namespace brelvin::platform
