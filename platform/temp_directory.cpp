#include "platform/temp_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace brelvin::platform {

bool PrivateTempDirectory(std::string* path, int* error) {
    const auto fail = [error](int code) {
        if (error != nullptr) {
            *error = code;
        }
        return false;
    };
    const char* base = std::getenv("TMPDIR");
    std::string dir = (base != nullptr && base[0] == '/') ? base : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    dir += "/brelvin-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(errno);
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        return fail(errno);
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 07777) != 0700) {
        return fail(EACCES);
    }
    *path = dir + "/";
    return true;
}

bool CreateUniqueTempFile(const std::string& folder, const std::string& prefix, std::string* path,
                          int* error) {
    std::string name = folder + prefix + "XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        if (error != nullptr) {
            *error = errno;
        }
        return false;
    }
    ::close(fd);
    *path = buffer.data();
    return true;
}

}  // namespace brelvin::platform
