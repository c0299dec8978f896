#include "platform/temp_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace brelvin::platform {

bool PrivateTempDirectory(std::string* path) {
    const char* base = std::getenv("TMPDIR");
    std::string dir = (base != nullptr && base[0] == '/') ? base : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    dir += "/brelvin-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 07777) != 0700) {
        return false;
    }
    *path = dir + "/";
    return true;
}

}  // namespace brelvin::platform
