#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace brelvin::platform {
namespace {

// Opens `folder` so that every later step names files relative to the same
// folder, even if its path changes meanwhile. Read access lets the folder be
// flushed; a folder we may only write to is opened for its path alone.
int OpenFolder(const std::string& folder) {
    const char* name = folder.empty() ? "." : folder.c_str();
    const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 ? fd : ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool ProcessFileDescriptorsAreVisible() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

std::string ProcessFileDescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
    const auto slash = path.rfind('/');
    folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    folder_fd_ = OpenFolder(folder_);
    if (folder_fd_ < 0) {
        error_ = errno;
        ok_ = false;
        return;
    }
    // Mode 0666, so that the umask decides the mode as for any new file.
    int fd = -1;
    if (ProcessFileDescriptorsAreVisible()) {
        fd = ::openat(folder_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    }
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        hidden_name_ =
            "." + name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::openat(folder_fd_, hidden_name_.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        error_ = errno;
        ok_ = false;
        hidden_name_.clear();
        return;
    }
    file_ = ::fdopen(fd, "w+b");
    if (file_ == nullptr) {
        error_ = errno;
        ok_ = false;
        ::close(fd);
        if (!hidden_name_.empty()) {
            ::unlinkat(folder_fd_, hidden_name_.c_str(), 0);
            hidden_name_.clear();
        }
    }
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!committed_ && !hidden_name_.empty()) {
        ::unlinkat(folder_fd_, hidden_name_.c_str(), 0);
    }
    if (folder_fd_ >= 0) {
        ::close(folder_fd_);
    }
}

int OutputFile::descriptor() const {
    return file_ != nullptr ? ::fileno(file_) : -1;
}

void OutputFile::Write(const void* data, std::size_t size) {
    if (!ok_ || file_ == nullptr) {
        ok_ = false;
        return;
    }
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
        Fail(errno);
        return;
    }
    written_ += size;
}

bool OutputFile::CopyFrom(int source, std::uint64_t length) {
    if (!ok_ || file_ == nullptr) {
        ok_ = false;
        return false;
    }
    const int fd = ::fileno(file_);
    if (std::fflush(file_) != 0) {
        Fail(errno);
        return false;
    }
    std::uint64_t left = length;
    // Within one file system the kernel may share or copy the blocks itself;
    // between two (a temporary folder on tmpfs) sendfile still copies them
    // without a trip through this process; a plain read and write is left.
    bool same_file_system = true;
    bool kernel_copy = true;
    std::vector<char> buffer;
    while (left > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30));
        ssize_t n = -1;
        if (same_file_system) {
            n = ::copy_file_range(source, nullptr, fd, nullptr, chunk, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                same_file_system = false;
                continue;
            }
        } else if (kernel_copy) {
            n = ::sendfile(fd, source, nullptr, chunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                kernel_copy = false;
                continue;
            }
        } else {
            buffer.resize(1u << 20);
            n = ::read(source, buffer.data(), std::min(chunk, buffer.size()));
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t put =
                    ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
                if (put < 0 && errno != EINTR) {
                    Fail(errno);
                    return false;
                }
                done += put > 0 ? put : 0;
            }
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Fail(errno);
            return false;
        }
        if (n == 0) {
            break;  // the source ended early
        }
        left -= static_cast<std::uint64_t>(n);
        written_ += static_cast<std::uint64_t>(n);
    }
    // The stream's own idea of its position follows what the kernel wrote.
    if (::fseeko(file_, 0, SEEK_END) != 0) {
        Fail(errno);
        return false;
    }
    return left == 0;
}

void OutputFile::Fail(int error) {
    if (ok_) {
        error_ = error;
    }
    ok_ = false;
}

bool OutputFile::Claim(const std::string& name, const Publication& publication) {
    const bool replace = publication.replace;
    const int fd = ::fileno(file_);
    if (hidden_name_.empty()) {
        const auto link_unnamed = [&] {
            // Fails with EEXIST on a taken name.
            return ::linkat(AT_FDCWD, ProcessFileDescriptorPath(fd).c_str(), folder_fd_,
                            name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (!replace) {
            return link_unnamed();
        }
        // An unflushed file takes the name over without a rename: ext4
        // writes out a file renamed over another at once (auto_da_alloc),
        // the very flush such a file is meant to skip. The name is missing
        // for a moment, which only the program itself could notice.
        if (!publication.flush &&
            (::unlinkat(folder_fd_, name.c_str(), 0) == 0 || errno == ENOENT) && link_unnamed()) {
            return true;
        }
        // Replacing takes a hidden name first, then renames over the target.
        for (int attempt = 0; hidden_name_.empty() && attempt < 100; ++attempt) {
            const std::string hidden =
                "." + name + ".part-" + std::to_string(::getpid()) + "-r" + std::to_string(attempt);
            if (::linkat(AT_FDCWD, ProcessFileDescriptorPath(fd).c_str(), folder_fd_,
                         hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                hidden_name_ = hidden;
            } else if (errno != EEXIST) {
                return false;
            }
        }
        if (hidden_name_.empty()) {
            return false;
        }
    }
    if (replace) {
        return ::renameat(folder_fd_, hidden_name_.c_str(), folder_fd_, name.c_str()) == 0;
    }
    if (::renameat2(folder_fd_, hidden_name_.c_str(), folder_fd_, name.c_str(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: a hard link claims the
    // name just as atomically.
    if (::linkat(folder_fd_, hidden_name_.c_str(), folder_fd_, name.c_str(), 0) == 0) {
        ::unlinkat(folder_fd_, hidden_name_.c_str(), 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) {
        return false;
    }
    // Neither (FAT and some network shares): the best left is to look first.
    struct stat st {};
    if (::fstatat(folder_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(folder_fd_, hidden_name_.c_str(), folder_fd_, name.c_str()) == 0;
}

bool OutputFile::Commit(const Publication& publication) {
    if (file_ == nullptr || !ok_) {
        return false;
    }
    const int fd = ::fileno(file_);
    if (std::fflush(file_) != 0 || (publication.flush && ::fsync(fd) != 0)) {
        Fail(errno);
        return false;
    }
    std::string target = path_;
    for (;;) {
        const auto slash = target.rfind('/');
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        if (target.compare(0, folder_.size(), folder_) != 0 ||
            name.find('/') != std::string::npos || name.empty()) {
            Fail(EINVAL);  // another name must stay in the same folder
            return false;
        }
        if (Claim(name, publication)) {
            break;
        }
        if (errno != EEXIST || !publication.next_name) {
            Fail(errno);
            return false;
        }
        auto next = publication.next_name();
        if (!next || *next == target) {
            Fail(EEXIST);
            return false;
        }
        target = std::move(*next);
    }
    committed_ = true;
    path_ = std::move(target);
    // The name is on disk only once the folder is; a folder opened for its
    // path alone cannot be flushed, and the file itself already is.
    if (publication.flush) {
        ::fsync(folder_fd_);
    }
    // Everything is on disk already: what closing says no longer matters.
    std::fclose(file_);
    file_ = nullptr;
    return true;
}

bool WriteNewFile(const std::string& path, const std::function<bool(std::FILE*)>& write) {
    // Non-blocking, so that a FIFO put at the name cannot hold the job; a
    // name that is not a regular file is refused.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(path.c_str());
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

bool WriteToStream(std::FILE* file, const std::function<bool(std::FILE*)>& write) {
    if (file == nullptr) {
        return false;
    }
    const bool written = write(file);
    return std::fflush(file) == 0 && written && std::ferror(file) == 0;
}

bool FlushToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) {
        return false;
    }
    const bool named = ::fsync(folder_fd) == 0;
    ::close(folder_fd);
    return flushed && named;
}

bool MoveToNewFile(const std::string& from, const std::string& to, const Publication& publication,
                   std::string* published, int* error) {
    const auto fail = [error](int code) {
        if (error != nullptr) {
            *error = code;
        }
        return false;
    };
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        return fail(errno);
    }
    OutputFile out(to);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            out.Fail(errno);
        }
        if (n <= 0) {
            break;
        }
        out.Write(buffer, static_cast<std::size_t>(n));
    }
    ::close(in);
    if (!out.Commit(publication)) {
        return fail(out.error());
    }
    if (published != nullptr) {
        *published = out.path();
    }
    ::unlink(from.c_str());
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
        // Only our own regular files, and only when the owner is gone for
        // certain: a live process (or one we may not signal) may still be
        // writing.
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            continue;
        }
        if (::kill(owner, 0) == -1 && errno == ESRCH &&
            ::unlink((base + entry->d_name).c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

}  // namespace brelvin::platform
