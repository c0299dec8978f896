// The checks the settings dialog makes before it saves a folder, in this
// order; the first that fails names the message to show:
//
//   8015  no folder chosen
//   8016  the folder does not exist, is not a folder, or is not an absolute
//         local path (relative, or "//"-style network paths)
//   8022  the folder with its trailing "/" is longer than 200 characters
//   8021  no file can be created in it (a test file is created and removed)
#pragma once

#include <cstdint>
#include <string>

#include "platform/local_time.h"

namespace brelvin {

constexpr std::size_t kMaxFolderCharacters = 200;

// 0 when the folder passes, else the string id of the message.
[[nodiscard]] std::uint32_t CheckSaveFolder(const std::string& folder,
                                            const platform::LocalTime& now);

}  // namespace brelvin
