// A look at a finished zip package before anyone else sees it: the central
// directory must list exactly the entries that were added, in order, with
// the sizes that went in, and every entry's local header must be where the
// directory says. A package that another process overwrote, cut short or
// filled with something else fails here instead of reaching the user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brelvin {

struct ZipEntryRecord {
    std::string name;
    std::uint64_t size = 0;  // bytes before compression
};

// True when the package at `path` holds exactly `entries`; otherwise false
// and `problem` says what differs.
[[nodiscard]] bool CheckZipPackage(const std::string& path,
                                   const std::vector<ZipEntryRecord>& entries,
                                   std::string* problem);

}  // namespace brelvin
