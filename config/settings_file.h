// The user's push-scan settings, kept in zivivuro_settings.dat in the
// application-data folder (below the ProductIni's "Setting Folder" and
// "Setting Path"). The file is one 528-byte little-endian record:
//
//   offset  size  field
//        0     4  m_bAutoOpenFile  non-zero: open the image file after a scan
//        4     4  m_bOpenFolder    non-zero: open the image folder after a scan
//        8   520  m_szSavePath    260 UTF-16LE units, NUL-terminated, zeros after
//
// There is no header, version or checksum. Push scans only read the file; the
// settings dialog reads it and writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelvin {

struct ZiviVuroSettings {
    std::int32_t m_bAutoOpenFile = 0;
    std::int32_t m_bOpenFolder = 1;
    std::string save_folder;  // m_szSavePath: UTF-8; at most 259 UTF-16 units
};

constexpr std::size_t kSettingsRecordSize = 528;
constexpr std::size_t kSettingsPathUnits = 260;
inline constexpr std::string_view kSettingsFileName = "zivivuro_settings.dat";

// The record's bytes for `settings`; a folder longer than 259 UTF-16 units is
// cut there.
std::string EncodeSettingsRecord(const ZiviVuroSettings& settings);

// Takes the fields that `bytes` holds into `settings`. A short record
// overwrites only the bytes it has; the path is cleared first and read up to
// its terminator (or 259 units when it has none).
void DecodeSettingsRecord(std::string_view bytes, ZiviVuroSettings* settings);

// Where the settings file is; creates the two configured directory levels on
// the way. Empty when the path would exceed 259 UTF-16 units.
std::string GetSettingsFilePath();

// The path GetSettingsFilePath names, whatever its length (for a message
// that says why the file cannot be used). Creates nothing.
std::string SettingsFilePathForMessages();

// The default folder for scanned images (the pictures folder), created when
// missing unless `create` is false. Returns false, leaving `folder` empty,
// when it cannot be named.
bool GetDefaultSaveFolder(std::string* folder, bool create = true);

// The defaults used when there is no readable settings file; their folder
// is created unless `create_folder` is false.
ZiviVuroSettings DefaultSettings(bool create_folder = true);

// The settings as stored, or nullopt when there is no readable settings
// file. Writes and creates nothing.
std::optional<ZiviVuroSettings> StoredSettings();

// Push scans: loads the job's three settings from the settings file, or the
// defaults; a short record keeps the values `job` had for what it lacks.
// Never writes the file. Always succeeds.
bool UpdateZiviVuroSettings(ZiviVuroSettings& job);

// Settings dialog: the stored settings; when there is no readable file, the
// defaults, which are then saved so that the file exists afterwards.
ZiviVuroSettings LoadSettings();

// Settings dialog: stores the settings. The new record replaces the file in
// one step, so a failure never leaves a cut-down file behind. A file that
// exists but may not be written (read-only) is left alone, and so is a
// folder whose name the record cannot hold exactly (not UTF-8). Returns
// false when nothing was written; the dialog does not report it.
bool SaveSettings(const ZiviVuroSettings& settings);

}  // namespace brelvin
