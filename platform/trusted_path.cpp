#include "platform/trusted_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace brelvin::platform {
namespace {

// Why the entry `path` (its `st` from lstat) is not trusted. `sticky_allowed`:
// the entry below it on the way down has been checked for its owner, so a
// sticky folder may be writable by others.
std::optional<std::string> WhyNotTrustedEntry(const std::string& path, const struct stat& st,
                                              bool sticky_allowed) {
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        return path + " belongs to user " + std::to_string(st.st_uid) + ", not to root";
    }
    const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky_folder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
    // A link's own mode means nothing; its owner does (in a sticky folder
    // the owner may replace it).
    if (others_write && !S_ISLNK(st.st_mode) && !(sticky_allowed && sticky_folder)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return path + " may be written by others (mode " + mode + ")";
    }
    return std::nullopt;
}

}  // namespace

namespace {

std::optional<std::string> WhyNotTrustedPath(const std::string& path, bool sticky_leaf) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error) {
        return path + ": " + error.message();
    }
    // The path as given and the one it leads to: every link on the way sits
    // in a folder that is checked too.
    for (const fs::path& walk : {fs::path(path).lexically_normal(), real}) {
        bool below_checked = sticky_leaf;
        for (fs::path at = walk;; at = at.parent_path()) {
            struct stat st {};
            if (::lstat(at.c_str(), &st) != 0) {
                return at.string() + ": " + std::strerror(errno);
            }
            if (auto why = WhyNotTrustedEntry(at.string(), st, below_checked)) {
                return why;
            }
            below_checked = true;
            if (at == at.root_path() || at.parent_path() == at) {
                break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WhyNotTrusted(const std::string& path) {
    return WhyNotTrustedPath(path, /*sticky_leaf=*/false);
}

std::optional<std::string> WhyNotTrustedFolder(const std::string& path) {
    return WhyNotTrustedPath(path, /*sticky_leaf=*/true);
}

}  // namespace brelvin::platform
