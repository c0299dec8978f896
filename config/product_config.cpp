/*
 * Finds the product ini from the running program's own file name and turns its values into model
 * flags, a user-interface language and the paths of the package's files. Nothing is cached here:
 * each read rebuilds the ini path, and each path or language query reads its values again. Flags
 * travel only through the ModelFlags pointer that the caller passes in; GetResourceLibraryPath and
 * GetVORNPath both add to it. The language goes from ChooseLanguageIndex to a table entry and on
 * into the file names.
 */
#include "config/product_config.h"

#include "config/language.h"
#include "platform/debug_output.h"
#include "platform/ini_file.h"
#include "platform/module_path.h"
#include "platform/registry.h"
#include "platform/special_folders.h"
#include "platform/system_locale.h"
#include "platform/text_encoding.h"

namespace brelvin {
namespace {

constexpr std::size_t kIgnoredTailUnits = 12;
constexpr std::size_t kRegistryValueBufferBytes = 256;

// The "TRUE" test of the model-flag keys: capitals only.
bool IsTrue(std::string_view value) {
    // Values such as "True", "true" or "1" leave a flag unset, as does a missing key.
    return value == "TRUE";
}

}  // namespace

std::string ProductIniFileName(std::string_view program_file_name) {
    const std::u16string units = platform::Utf8ToUtf16(program_file_name);
    // Counts UTF-16 units, not UTF-8 bytes. Names of 12 units or fewer keep nothing; without the
    // test the unsigned subtraction would wrap and substr would keep the whole name.
    const std::size_t keep =
        units.size() > kIgnoredTailUnits ? units.size() - kIgnoredTailUnits : 0;
    return platform::Utf16ToUtf8(units.substr(0, keep)) + ".ini";
}

std::string GetProductIniPath() {
    return platform::SystemConfigFile(
        ProductIniFileName(platform::FileNamePart(platform::ModuleFilePath())));
}

std::string ReadProductIniString(std::string_view section, std::string_view key) {
    return platform::TruncateToUtf16Units(
        platform::ReadIniString(GetProductIniPath(), section, key, ""), kMaxPathUnits - 1);
}

std::string BuildLanguageFilePath(std::string_view directory, std::string_view prefix,
                                  std::string_view tail_template, std::string_view code) {
    std::string tail(tail_template);
    // The search resumes behind the inserted code, so text just put in is not scanned again. With
    // the code "ja", "SarnrcXXXX.so" becomes "Sarnrcja.so".
    for (auto pos = tail.find("XXXX"); pos != std::string::npos;
         pos = tail.find("XXXX", pos + code.size())) {
        tail.replace(pos, 4, code);
    }
    // The limit covers the whole path, so an overlong one loses characters from its end, the file
    // name first.
    return platform::TruncateToUtf16Units(std::string(directory) + std::string(prefix) + tail,
                                          kMaxPathUnits - 1);
}

void CheckPlatformCPrefix(std::string_view file_prefix, ModelFlags* flags) {
    if (file_prefix == kPlatformCPrefix) {
        flags->platform_c = true;
        platform::DebugOutput("g_bIsPlatformC = TRUE");
    }
}

void SetModelFlagsFromConfig(std::string_view file_prefix, std::string_view is_merro_a3,
                             std::string_view is_tevin, std::string_view is_kl7743,
                             ModelFlags* flags) {
    CheckPlatformCPrefix(file_prefix, flags);
    if (IsTrue(is_merro_a3)) {
        flags->merro_a3 = true;
        platform::DebugOutput("g_bIsMerroA3 = TRUE");
    }
    if (IsTrue(is_tevin)) {
        flags->tevin = true;
        platform::DebugOutput("g_bIsTevin = TRUE");
    }
    if (IsTrue(is_kl7743)) {
        flags->kl7743 = true;
        platform::DebugOutput("g_bKL7743 = TRUE");
    }
}

std::string GetResourceLibraryPath(ModelFlags* flags) {
    const std::string directory = platform::ModuleDirectory();
    // Read once here, to serve both the file name and the platform test.
    const std::string prefix = ReadProductIniString(kTwainSection, kKeyFilePrefix);
    const std::string code = GetLanguageCode();
    std::string path = BuildLanguageFilePath(directory, prefix, "SarnrcXXXX.so", code);
    SetModelFlagsFromConfig(prefix, ReadProductIniString(kTwainSection, "IsMerroA3"),
                            ReadProductIniString(kTwainSection, "IsTevin"),
                            ReadProductIniString(kTwainSection, "IsKL7743"), flags);
    return path;
}

std::string GetVORNPath(ModelFlags* flags) {
    // Touches only platform_c; the other three flags keep what the caller's struct holds.
    CheckPlatformCPrefix(ReadProductIniString(kTwainSection, kKeyFilePrefix), flags);
    std::string path = GetPackageFilePath("vorn.so");
    platform::DebugOutput("VORNPath:");
    platform::DebugOutput(path);
    return path;
}

int ChooseLanguageIndex() {
    // -1 stands for no answer from the registry. A missing key, a missing value or a name outside
    // the comparison list leaves it so, and the system locale then decides.
    int index = -1;
    const std::string key_path = ReadProductIniString(kTwainSection, "Registry");
    if (const auto key = platform::RegistryKey::Open(key_path)) {
        if (const auto value = key->ReadString("Language", kRegistryValueBufferBytes)) {
            if (const auto from_registry = LanguageIndexFromRegistryValue(*value)) {
                index = *from_registry;
            }
        }
    }
    if (index < 0) {
        index = LanguageIndexFromLcid(platform::SystemDefaultLcid());
    }
    return index;
}

std::string GetLanguageCode() {
    return std::string(LanguageCodeOf(ChooseLanguageIndex()));
}

std::string GetLanguageName() {
    return std::string(LanguageName(ChooseLanguageIndex()));
}

std::string GetHelpFilePath() {
    return BuildLanguageFilePath(platform::ModuleDirectory(),
                                 ReadProductIniString(kTwainSection, kKeyFilePrefix),
                                 "SarnXXXX.html", GetLanguageCode());
}

std::string GetPackageFilePath(std::string_view tail) {
    return platform::TruncateToUtf16Units(platform::ModuleDirectory() +
                                              ReadProductIniString(kTwainSection, kKeyFilePrefix) +
                                              std::string(tail),
                                          kMaxPathUnits - 1);
}

}  // namespace brelvin
