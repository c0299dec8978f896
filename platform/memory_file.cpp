#include "platform/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace brelvin::platform {

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool MemoryFile::Create(const char* name) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = ::memfd_create(name, MFD_CLOEXEC);
    return fd_ >= 0;
}

std::FILE* MemoryFile::OpenForWriting() const {
    if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    const int own = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(own, "wb");
    if (stream == nullptr) {
        ::close(own);
    }
    return stream;
}

bool MemoryFile::Truncate(long bytes) const {
    return fd_ >= 0 && bytes >= 0 && ::ftruncate(fd_, static_cast<off_t>(bytes)) == 0;
}

std::string MemoryFile::path() const {
    return "/proc/self/fd/" + std::to_string(fd_);
}

}  // namespace brelvin::platform
