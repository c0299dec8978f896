#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/output_file.h"

namespace brelvin::platform {

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateOneDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) {
        return true;
    }
    return errno == EEXIST && IsDirectory(path);
}

bool CreateDirectoryTree(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    if (IsDirectory(path)) {
        return true;
    }
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos;
         pos = path.find('/', pos + 1)) {
        const std::string prefix = path.substr(0, pos);
        if (!IsDirectory(prefix) && !CreateOneDirectory(prefix)) {
            return false;
        }
    }
    return CreateOneDirectory(path);
}

bool ReadWholeFile(const std::string& path, std::string* contents) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::string data;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (ok) {
        *contents = std::move(data);
    }
    return ok;
}

bool WriteFileAtomically(const std::string& path, std::string_view contents,
                         std::optional<unsigned> mode) {
    struct stat st {};
    const bool replacing = ::stat(path.c_str(), &st) == 0;
    if (mode) {
        st.st_mode = static_cast<mode_t>(*mode);
    }
    // OutputFile's hidden file is created with mode 0666, so the umask
    // decides for a new file; an existing file's permission bits are copied.
    OutputFile out(path);
    if (!out.is_open()) {
        return false;
    }
    out.Write(contents);
    if (!out.ok() || ((replacing || mode) && ::fchmod(out.descriptor(), st.st_mode & 07777) != 0)) {
        return false;  // the unfinished file goes with `out`
    }
    return out.Commit({.next_name = {}, .replace = true});
}

bool IsWritableFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

bool FileSize(const std::string& path, std::uint64_t* bytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    *bytes = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool MoveFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    if (errno != EXDEV) {
        return false;
    }
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n)))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlink(to.c_str());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

int CreateNewFile(const std::string& path) {
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

int ProbeFolder(const std::string& folder, const std::string& stem) {
    // Removed only while it is still the file made here: someone who shares
    // the folder may have put something else at its name meanwhile.
    const auto remove_if_ours = [](int fd, const std::string& path) {
        struct stat made {};
        struct stat now {};
        if (::fstat(fd, &made) == 0 && ::lstat(path.c_str(), &now) == 0 &&
            made.st_dev == now.st_dev && made.st_ino == now.st_ino) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    };
    const std::string usual = folder + stem + "temp.dat";
    int fd = ::open(usual.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
        remove_if_ours(fd, usual);
        return 0;
    }
    if (errno != EEXIST) {
        return errno;
    }
    // The usual name is taken (another job's probe, or a neighbour's file):
    // a name nobody can know beforehand, so no one can take them all.
    std::string name = folder + stem + "temp-XXXXXX.dat";
    fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    remove_if_ours(fd, name);
    return 0;
}

bool FreeSpace(const std::string& path, std::uint64_t* bytes) {
    // A folder that does not exist (yet) lives on the volume of its nearest
    // existing ancestor.
    std::string probe = path.empty() ? std::string(".") : path;
    struct statvfs vfs {};
    while (::statvfs(probe.c_str(), &vfs) != 0) {
        const auto slash = probe.find_last_of('/');
        if ((errno != ENOENT && errno != ENOTDIR) || slash == std::string::npos) {
            return false;
        }
        probe = slash == 0 ? std::string("/") : probe.substr(0, slash);
    }
    *bytes = static_cast<std::uint64_t>(vfs.f_bfree) * static_cast<std::uint64_t>(vfs.f_frsize);
    return true;
}

}  // namespace brelvin::platform
