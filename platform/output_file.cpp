#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace brelvin::platform {

OutputFile::OutputFile(const std::string& path) : path_(path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // O_EXCL on a name of our own with mode 0666, so the umask decides the
    // mode as for any new file.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp_path_ = folder + "." + name + ".part-" + std::to_string(::getpid()) + "-" +
                     std::to_string(attempt);
        fd = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        error_ = errno;
        ok_ = false;
        temp_path_.clear();
        return;
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        error_ = errno;
        ok_ = false;
        ::close(fd);
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!committed_ && !temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
    }
}

void OutputFile::Write(const void* data, std::size_t size) {
    if (!ok_ || file_ == nullptr) {
        ok_ = false;
        return;
    }
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
        error_ = errno;
        ok_ = false;
        return;
    }
    written_ += size;
}

bool OutputFile::CloseStream() {
    if (file_ == nullptr) {
        return ok_;
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
        error_ = errno;
        ok_ = false;
    }
    return ok_;
}

bool OutputFile::Commit() {
    if (temp_path_.empty() || !CloseStream()) {
        return false;
    }
    if (::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    committed_ = true;
    return true;
}

}  // namespace brelvin::platform
