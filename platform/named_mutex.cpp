#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/temp_directory.h"

namespace brelvin::platform {

std::string NamedMutexDirectory() {
    if (std::string runtime = RuntimeDirectory(); !runtime.empty()) {
        return runtime;
    }
    std::string temp;
    if (PrivateTempDirectory(&temp)) {
        temp.pop_back();  // drop the trailing "/"
        return temp;
    }
    return {};
}

NamedMutex::~NamedMutex() {
    Close();
}

NamedMutex::Result NamedMutex::Create(const std::string& name) {
    Close();
    const std::string dir = NamedMutexDirectory();
    if (dir.empty()) {
        return Result::kFailed;
    }
    // The folder is this user's alone, but root may run with a user's
    // environment: the folder and the lock are checked as what was opened,
    // never through a link, and only a lock file of our own is used.
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool private_folder = folder >= 0 && ::fstat(folder, &st) == 0 &&
                                st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
    const int fd = private_folder
                       ? ::openat(folder, (name + ".lock").c_str(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)
                       : -1;
    if (folder >= 0) {
        ::close(folder);
    }
    if (fd < 0) {
        return Result::kFailed;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return Result::kFailed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::kAlreadyExists : Result::kFailed;
    }
    fd_ = fd;
    return Result::kCreated;
}

void NamedMutex::Close() {
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
        fd_ = -1;
    }
}

}  // namespace brelvin::platform
