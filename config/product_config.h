// The driver package's product configuration ("ProductIni"): where it is,
// the values read from it, the model flags and the user-interface language it
// selects, and the names of the package's files built from it.
//
// The ProductIni lives in the system configuration directory. Its name is the
// program file's name without its last 12 characters, plus ".ini": the
// program "brelvin" (7 characters) reads ".ini"; a program renamed to
// "acmescan-brelvin" (16 characters) reads "acme.ini".
#pragma once

#include <string>
#include <string_view>

#include "config/model_flags.h"

namespace brelvin {

// Section and keys of the ProductIni.
inline constexpr std::string_view kTwainSection = "TWAIN";
inline constexpr std::string_view kKeyFilePrefix = "File Prefix";
inline constexpr std::string_view kKeySettingFolder = "Setting Folder";
inline constexpr std::string_view kKeySettingPath = "Setting Path";
inline constexpr std::string_view kKeyPushUiTitle = "Push UI Title";

// The "File Prefix" of the C platform's packages.
inline constexpr std::string_view kPlatformCPrefix = "quillet";

// Values read from ini files and the registry are held in buffers of 260
// UTF-16 units; longer values are cut to 259.
constexpr std::size_t kMaxPathUnits = 260;

// The ProductIni file name for a program file name.
std::string ProductIniFileName(std::string_view program_file_name);

// Full path of the ProductIni, rebuilt on every call.
std::string GetProductIniPath();

// One value from the ProductIni; empty when the file, section or key is
// missing. Values that name folders ("Setting Folder", "Setting Path") have
// their backslashes turned into "/" by the caller that uses them as paths.
std::string ReadProductIniString(std::string_view section, std::string_view key);

// Path of the resource library for the configured prefix and language. On
// the way it sets `flags` from the configuration (each flag with its debug
// line). Called first thing at start-up.
std::string GetResourceLibraryPath(ModelFlags* flags);

// Path of the scanner driver library, "<package dir><File Prefix>vorn.so",
// with its debug lines; sets the C platform's flag in `flags` as
// GetResourceLibraryPath does.
std::string GetVORNPath(ModelFlags* flags);

// The user's language: the registry value, else the system locale.
[[nodiscard]] int ChooseLanguageIndex();

// The chosen language's code.
std::string GetLanguageCode();

// Section name of the chosen language, for "Push UI Title".
std::string GetLanguageName();

// Path of the help page for the configured prefix and language.
std::string GetHelpFilePath();

// "<module directory><File Prefix><tail>": the path of one of the package's
// libraries, e.g. tail "vorn.so" for the scanner driver library.
std::string GetPackageFilePath(std::string_view tail);

// Builds "<directory><prefix><tail>" and replaces every "XXXX" of the tail by
// the language code. Only the tail is rewritten: a directory or prefix that
// happens to contain "XXXX" stays as it is.
std::string BuildLanguageFilePath(std::string_view directory, std::string_view prefix,
                                  std::string_view tail_template, std::string_view code);

// Sets the flags of `flags` that the configuration values ask for, each with
// its debug line. Flags are only ever set, never cleared.
void SetModelFlagsFromConfig(std::string_view file_prefix, std::string_view is_merro_a3,
                             std::string_view is_tevin, std::string_view is_kl7743,
                             ModelFlags* flags);

// Sets the C platform's flag (with its debug line) when the prefix is the C
// platform's, exactly and with case.
void CheckPlatformCPrefix(std::string_view file_prefix, ModelFlags* flags);

}  // namespace brelvin
