#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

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

bool WriteNewFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = write(file);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

namespace {

// The process id in a name of the form ".<name>.part-<pid>-<n>", or 0.
pid_t PartialFileOwner(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') {
        return 0;
    }
    const auto marker = name.rfind(".part-");
    if (marker == std::string_view::npos || marker == 0) {
        return 0;
    }
    const std::string_view rest = name.substr(marker + 6);
    const auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) {
        return 0;
    }
    long pid = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (i == dash) {
            continue;
        }
        if (c < '0' || c > '9') {
            return 0;
        }
        if (i < dash) {
            pid = pid * 10 + (c - '0');
            if (pid > 0x3FFFFFFF) {
                return 0;
            }
        }
    }
    return static_cast<pid_t>(pid);
}

}  // namespace

int RemoveAbandonedPartialFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    std::string base = folder;
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = PartialFileOwner(entry->d_name);
        if (owner <= 0 || owner == ::getpid()) {
            continue;
        }
        // Only when the owner is gone for certain: a live process (or one
        // we may not signal) may still be writing.
        if (::kill(owner, 0) == -1 && errno == ESRCH &&
            ::unlink((base + entry->d_name).c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

}  // namespace brelvin::platform
