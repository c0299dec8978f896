/*
 * Stores the push-scan settings as one fixed-size binary record and works out the file's place
 * from the application-data folder and two ini values. Loading and saving both ask
 * GetSettingsFilePath, whose empty result means that no file can be used. The loaders differ when
 * there is no usable file: StoredSettings reports it, UpdateZiviVuroSettings takes the defaults,
 * and LoadSettings also tries to save them.
 */
#include "config/settings_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "config/product_config.h"
#include "platform/debug_output.h"
#include "platform/file_system.h"
#include "platform/special_folders.h"
#include "platform/text_encoding.h"

namespace brelvin {
namespace {

constexpr std::size_t kPathFieldOffset = 8;

void PutInt32(std::string& out, std::size_t offset, std::int32_t value) {
    // Shifting gives little-endian order on any host: 1 is stored as 01 00 00 00. `out` must
    // already reach offset + 4.
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        out[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

// Overwrites the bytes of `value` that `bytes` holds from `offset` on.
void TakeInt32(std::string_view bytes, std::size_t offset, std::int32_t* value) {
    auto v = static_cast<std::uint32_t>(*value);
    for (std::size_t i = 0; i < 4 && offset + i < bytes.size(); ++i) {
        // Clears one byte and fills it from the record, so bytes past its end keep their old
        // value. A 6-byte record gives the field at offset 4 its low two bytes only.
        v &= ~(0xFFu << (8 * i));
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    }
    *value = static_cast<std::int32_t>(v);
}

std::string Backslashes(std::string value) {
    std::replace(value.begin(), value.end(), '\\', '/');
    return value;
}

// Reads the settings file when it can be opened for reading and writing,
// as a file that is read-only or locked counts as absent.
std::optional<std::string> ReadSettingsFile() {
    const std::string path = GetSettingsFilePath();
    std::string bytes;
    if (path.empty() || platform::IsDirectory(path) || !platform::IsWritableFile(path) ||
        !platform::ReadWholeFile(path, &bytes)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::string EncodeSettingsRecord(const ZiviVuroSettings& settings) {
    // The zero fill supplies the terminator: 259 units end before byte 8 + 2 * 259 = 526, and the
    // last two bytes stay zero.
    std::string out(kSettingsRecordSize, '\0');
    PutInt32(out, 0, settings.m_bAutoOpenFile);
    PutInt32(out, 4, settings.m_bOpenFolder);
    const std::u16string path = platform::Utf8ToUtf16(
        platform::TruncateToUtf16Units(settings.save_folder, kSettingsPathUnits - 1));
    for (std::size_t i = 0; i < path.size(); ++i) {
        out[kPathFieldOffset + 2 * i] = static_cast<char>(path[i] & 0xFF);
        out[kPathFieldOffset + 2 * i + 1] = static_cast<char>(path[i] >> 8);
    }
    return out;
}

void DecodeSettingsRecord(std::string_view bytes, ZiviVuroSettings* settings) {
    TakeInt32(bytes, 0, &settings->m_bAutoOpenFile);
    TakeInt32(bytes, 4, &settings->m_bOpenFolder);
    std::u16string path;
    for (std::size_t i = 0; i < kSettingsPathUnits - 1; ++i) {
        const std::size_t at = kPathFieldOffset + 2 * i;
        if (at + 1 >= bytes.size()) {
            break;  // a trailing odd byte is not a whole unit
        }
        // Without the unsigned casts, a byte of 0x80 or more could be sign-extended and spoil the
        // unit's high half.
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                                (static_cast<unsigned char>(bytes[at + 1]) << 8));
        if (unit == 0) {
            break;
        }
        path += unit;
    }
    settings->save_folder = platform::Utf16ToUtf8(path);
}

namespace {

// The settings file's path; with `create`, the two configured directory
// levels are made on the way.
std::string SettingsFilePath(bool create) {
    std::string path;
    const std::string app_data = platform::AppDataDirectory(create);
    if (!app_data.empty()) {
        const std::string folder =
            Backslashes(ReadProductIniString(kTwainSection, kKeySettingFolder));
        const std::string sub_path =
            Backslashes(ReadProductIniString(kTwainSection, kKeySettingPath));
        // Each value carries its own separators; each creation makes one level.
        if (create && !folder.empty()) {
            platform::CreateOneDirectory(app_data + folder);
        }
        if (create && !sub_path.empty()) {
            platform::CreateOneDirectory(app_data + sub_path);
        }
        // Only sub_path enters the file's path, so it must repeat the level named by `folder`:
        // with "/b" and "/b/c/" below "/a", the file is in "/a/b/c/". A non-empty sub_path needs
        // its own closing "/", else it runs into the file name.
        path = app_data + sub_path;
        if (sub_path.empty()) {
            path += "/";
        }
    }
    return path + std::string(kSettingsFileName);
}

}  // namespace

std::string GetSettingsFilePath() {
    const std::string path = SettingsFilePath(/*create=*/true);
    platform::DebugOutput(path);
    if (platform::Utf16Length(path) > kMaxPathUnits - 1) {
        return {};
    }
    return path;
}

std::string SettingsFilePathForMessages() {
    return SettingsFilePath(/*create=*/false);
}

bool GetDefaultSaveFolder(std::string* folder, bool create) {
    folder->clear();
    const std::string dir = platform::kSystemMajorVersion >= 6 ? platform::PicturesDirectory()
                                                               : platform::DocumentsDirectory();
    // An overlong folder is refused, not cut, since a cut path would name another place.
    if (dir.empty() || platform::Utf16Length(dir) > kMaxPathUnits - 1) {
        return false;
    }
    if (create) {
        // Whether this worked is not looked at, so true means that the folder has a name, not that
        // it exists.
        platform::CreateDirectoryTree(dir);
    }
    *folder = dir;
    return true;
}

ZiviVuroSettings DefaultSettings(bool create_folder) {
    ZiviVuroSettings settings;
    settings.m_bAutoOpenFile = 0;
    settings.m_bOpenFolder = 1;
    GetDefaultSaveFolder(&settings.save_folder, create_folder);
    return settings;
}

std::optional<ZiviVuroSettings> StoredSettings() {
    const auto bytes = ReadSettingsFile();
    if (!bytes) {
        return std::nullopt;
    }
    // Flags that a short record lacks keep the struct's own defaults here, 0 and 1.
    ZiviVuroSettings settings;
    DecodeSettingsRecord(*bytes, &settings);
    return settings;
}

bool UpdateZiviVuroSettings(ZiviVuroSettings& job) {
    // Seeds the two flags from the job for the sake of short records: after a 4-byte file,
    // m_bOpenFolder is still the job's. The folder can start empty, as decoding replaces it
    // anyway.
    ZiviVuroSettings settings{job.m_bAutoOpenFile, job.m_bOpenFolder, {}};
    if (const auto bytes = ReadSettingsFile()) {
        DecodeSettingsRecord(*bytes, &settings);
    } else {
        settings = DefaultSettings();
    }
    job = settings;
    return true;
}

ZiviVuroSettings LoadSettings() {
    if (auto stored = StoredSettings()) {
        return *stored;
    }
    const ZiviVuroSettings settings = DefaultSettings();
    // A failed save is ignored; the defaults are returned either way.
    SaveSettings(settings);
    return settings;
}

bool SaveSettings(const ZiviVuroSettings& settings) {
    const std::string path = GetSettingsFilePath();
    // Never another folder than the one given: a name the record cannot
    // hold exactly is not stored at all.
    if (path.empty() || platform::IsDirectory(path) ||
        !platform::SurvivesUtf16(settings.save_folder)) {
        return false;
    }
    // An atomic write usually swaps in a new file, which a read-only old one need not prevent, so
    // the test is made here first.
    if (platform::PathExists(path) && !platform::IsWritableFile(path)) {
        return false;
    }
    return platform::WriteFileAtomically(path, EncodeSettingsRecord(settings));
}

}  // namespace brelvin
