/*
 * Tests a folder by its name and on disk, and only when these tests pass tries to create a file in
 * it, so a folder refused earlier is never written to.
 */
#include "config/settings_checks.h"

#include <cstdio>

#include "brelvin_resource_ids.h"
#include "platform/file_system.h"
#include "platform/text_encoding.h"

namespace brelvin {

std::uint32_t CheckSaveFolder(const std::string& folder, const platform::LocalTime& now) {
    if (folder.empty()) {
        return IDS_NO_FOLDER;
    }
    std::string with_slash = folder;
    if (with_slash.back() != '/') {
        with_slash += '/';
    }
    if (!platform::PathExists(with_slash) || !platform::IsDirectory(folder) ||
        folder.front() != '/' || folder.rfind("//", 0) == 0) {
        return IDS_FOLDER_INVALID;
    }
    // The added slash counts: 199 units without one pass as 200, while 200 without one fail as
    // 201.
    if (platform::Utf16Length(with_slash) > kMaxFolderCharacters) {
        return IDS_PATH_TOO_LONG;
    }
    char stem[16];
    std::snprintf(stem, sizeof stem, "%02d%02d%02d%02d%02d%02d", now.year % 100, now.month, now.day,
                  now.hour, now.minute, now.second);
    return platform::ProbeFolder(with_slash, stem) == 0 ? 0 : IDS_CANNOT_CREATE_FILE;
}

}  // namespace brelvin
