// The user-interface languages: their ini section names, their codes (which
// name the resource library and help file), and how the language is chosen
// from the package's registry value or the system locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brelvin {

constexpr int kLanguageCount = 25;
constexpr int kLanguageEnglish = 1;

// Section name in the product configuration ("English", "Simplified_Chinese", ...).
std::string_view LanguageName(int index);

// Code used in file names: two or four letters; languages without a code of
// their own use "enus".
std::string_view LanguageCodeOf(int index);

// The index for a registry "Language" value. Only the names in the package's
// comparison list match, exactly and with case; nullopt otherwise.
std::optional<int> LanguageIndexFromRegistryValue(std::string_view value);

// The index for a system locale identifier; unlisted identifiers give English.
[[nodiscard]] int LanguageIndexFromLcid(std::uint16_t lcid);

// Every distinct language code, each once, in table order (the resource
// libraries that a package ships).
constexpr std::string_view kLanguageCodes[] = {"zhcn", "enus", "ja", "ru", "pt", "esmx", "fr",
                                               "pl",   "de",   "it", "ar", "tr", "no",   "sv",
                                               "zhtw", "he",   "ko", "ro", "bu"};

}  // namespace brelvin
