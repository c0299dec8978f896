/*
 * Checks a save folder, from the cheap tests on its text and kind to a real attempt at creating a
 * file in it, and returns the message id of the first problem, or 0.
 */
#include "app/settings_checks.h"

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
    // The added slash counts towards the limit.
    if (platform::Utf16Length(with_slash) > kMaxFolderCharacters) {
        return IDS_PATH_TOO_LONG;
    }
    // Twelve digits and "temp.dat", such as 240305070809temp.dat, fit well within the buffer.
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d%02dtemp.dat", now.year % 100, now.month,
                  now.day, now.hour, now.minute, now.second);
    const std::string probe = with_slash + name;
    if (platform::CreateEmptyFile(probe) != 0) {
        return IDS_CANNOT_CREATE_FILE;
    }
    platform::RemoveFile(probe);
    return 0;
}

}  // namespace brelvin
