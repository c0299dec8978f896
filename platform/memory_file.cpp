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
    if (fd_ < 0) {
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

std::string MemoryFile::path() const {
    return "/proc/self/fd/" + std::to_string(fd_);
}

}  // namespace brelvin::platform
