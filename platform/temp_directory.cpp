#include "platform/temp_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/trusted_path.h"

namespace brelvin::platform {
namespace {

std::string WithoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

// 0 when `dir` is a real folder (not a link) of ours that nobody else may
// enter, else an errno value.
int CheckPrivateFolder(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 07777) != 0700) {
        return EACCES;
    }
    return 0;
}

// Makes `dir` (one level) with mode 0700 and accepts it only when it is a
// real folder of ours that nobody else may enter. 0 or an errno value.
int MakePrivateFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return errno;
    }
    return CheckPrivateFolder(dir);
}

// A folder that others cannot have made for us: one inside a folder that is
// ours alone (the session's runtime folder, the user's cache).
int MakePrivateFolderInside(const std::string& parent, const std::string& name, std::string* dir) {
    struct stat st {};
    if (parent.empty() || parent[0] != '/' || ::stat(parent.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0) {
        return ENOENT;
    }
    *dir = WithoutTrailingSlashes(parent) + "/" + name;
    return MakePrivateFolder(*dir);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// ${TMPDIR:-/tmp}/brelvin-<uid>. A TMPDIR that someone else could change
// (root running with a user's environment) counts as unset: root would make
// its folder wherever that someone points it.
std::string UsualPrivateFolder() {
    const std::string base = Environment("TMPDIR");
    const bool usable = !base.empty() && base[0] == '/' && !WhyNotTrustedFolder(base);
    return WithoutTrailingSlashes(usable ? base : "/tmp") + "/brelvin-" +
           std::to_string(::getuid());
}

// $XDG_RUNTIME_DIR/brelvin, when the runtime folder is the user's alone.
std::string RuntimeFallbackFolder() {
    const std::string runtime = RuntimeDirectory();
    return runtime.empty() ? std::string() : runtime + "/brelvin";
}

// ${XDG_CACHE_HOME:-~/.cache}
std::string CacheDirectory() {
    std::string cache = Environment("XDG_CACHE_HOME");
    if (!cache.empty() && cache[0] == '/') {
        return WithoutTrailingSlashes(cache);
    }
    const std::string home = Environment("HOME");
    return home.empty() || home[0] != '/' ? std::string()
                                          : WithoutTrailingSlashes(home) + "/.cache";
}

// ${XDG_CACHE_HOME:-~/.cache}/brelvin/tmp
std::string CacheFallbackFolder() {
    const std::string cache = CacheDirectory();
    return cache.empty() ? std::string() : cache + "/brelvin/tmp";
}

}  // namespace

std::string RuntimeDirectory() {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty() || runtime[0] != '/') {
        return {};
    }
    const std::string folder = WithoutTrailingSlashes(runtime);
    if (CheckPrivateFolder(folder) != 0 || WhyNotTrustedFolder(folder)) {
        return {};
    }
    return folder;
}

std::vector<std::string> PrivateFolders() {
    std::vector<std::string> folders;
    std::string first;
    if (PrivateTempDirectory(&first)) {
        folders.push_back(first);
    }
    std::string dir;
    if (MakePrivateFolderInside(RuntimeDirectory(), "brelvin", &dir) == 0 && dir + "/" != first) {
        folders.push_back(dir + "/");
    }
    return folders;
}

std::vector<std::string> ExistingPrivateFolders() {
    std::vector<std::string> folders;
    for (const std::string& dir :
         {UsualPrivateFolder(), RuntimeFallbackFolder(), CacheFallbackFolder()}) {
        if (!dir.empty() && CheckPrivateFolder(dir) == 0 &&
            std::find(folders.begin(), folders.end(), dir + "/") == folders.end()) {
            folders.push_back(dir + "/");
        }
    }
    return folders;
}

bool PrivateTempDirectory(std::string* path, int* error, std::string* note) {
    const std::string first = UsualPrivateFolder();
    const int refused = MakePrivateFolder(first);
    if (refused == 0) {
        *path = first + "/";
        return true;
    }
    // Someone else's folder (or link) at our name must not stop the job: take
    // a folder nobody else can create.
    std::string dir;
    int fallback = MakePrivateFolderInside(RuntimeDirectory(), "brelvin", &dir);
    if (fallback != 0) {
        const std::string cache = CacheDirectory();
        if (!cache.empty()) {
            ::mkdir(cache.c_str(), 0700);
        }
        fallback = MakePrivateFolderInside(cache, "brelvin", &dir);
        if (fallback == 0) {
            dir += "/tmp";
            fallback = MakePrivateFolder(dir);
        }
    }
    if (fallback != 0) {
        if (error != nullptr) {
            *error = refused;
        }
        return false;
    }
    if (note != nullptr) {
        *note = "the temporary folder " + first + " cannot be used (" + std::strerror(refused) +
                ": not a folder of this user with mode 0700); using " + dir + " instead";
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

bool CreateUniqueTempFolder(const std::string& folder, const std::string& prefix,
                            std::string* path) {
    std::string name = folder + prefix + "XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        return false;
    }
    *path = buffer.data();
    return true;
}

bool CreateNumberedTempFile(const std::string& folder, const std::string& stem,
                            const std::string& extension, std::string* path, int* error) {
    for (int n = 0; n < 10000; ++n) {
        const std::string candidate =
            folder + stem + (n == 0 ? std::string() : "-" + std::to_string(n)) + extension;
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            *path = candidate;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    if (error != nullptr) {
        *error = errno;
    }
    return false;
}

}  // namespace brelvin::platform
