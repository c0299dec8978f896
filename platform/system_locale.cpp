/*
 * Turns the locale named by the environment into a numeric identifier by a linear search of a
 * fixed table. SystemDefaultLcid picks the variable and passes its value to LcidFromLocaleName,
 * which splits the name and compares its parts with the rows. Both end in US English when nothing
 * matches, so callers get a usable number and no error signal.
 */
#include "platform/system_locale.h"

#include <cstdlib>
#include <string>

namespace brelvin::platform {
namespace {

// The search runs from names to numbers only, so several spellings may share one number: "nb" and
// "no" with NO both give 0x0414, "he" and "iw" both 0x040D.
struct LocaleLcid {
    const char* language;   // ISO 639 code as POSIX locale names spell it
    const char* territory;  // ISO 3166 code; nullptr for the language's main entry
    std::uint16_t lcid;
};

// The first row of each language is its main LCID, used for a territory
// that is not listed.
constexpr LocaleLcid kLocales[] = {
    {"ar", "SA", 0x0401},
    {"ar", "IQ", 0x0801},
    {"ar", "EG", 0x0C01},
    {"ar", "LY", 0x1001},
    {"ar", "DZ", 0x1401},
    {"ar", "MA", 0x1801},
    {"ar", "TN", 0x1C01},
    {"ar", "OM", 0x2001},
    {"ar", "YE", 0x2401},
    {"ar", "SY", 0x2801},
    {"ar", "JO", 0x2C01},
    {"ar", "LB", 0x3001},
    {"ar", "KW", 0x3401},
    {"ar", "AE", 0x3801},
    {"ar", "BH", 0x3C01},
    {"ar", "QA", 0x4001},
    {"zh", "CN", 0x0804},
    {"zh", "SG", 0x1004},
    {"zh", "TW", 0x0404},
    {"zh", "HK", 0x0C04},
    {"zh", "MO", 0x1404},
    {"en", "US", 0x0409},
    {"en", "GB", 0x0809},
    {"en", "AU", 0x0C09},
    {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409},
    {"en", "IE", 0x1809},
    {"en", "ZA", 0x1C09},
    {"en", "JM", 0x2009},
    {"en", "AG", 0x2409},
    {"en", "BZ", 0x2809},
    {"en", "TT", 0x2C09},
    {"en", "ZW", 0x3009},
    {"en", "PH", 0x3409},
    {"ja", "JP", 0x0411},
    {"ru", "RU", 0x0419},
    {"pt", "BR", 0x0416},
    {"pt", "PT", 0x0816},
    // Spain's main LCID is the modern sort order (0x0C0A); 0x040A, the
    // traditional sort, has no POSIX spelling of its own.
    {"es", "ES", 0x0C0A},
    {"es", "MX", 0x080A},
    {"es", "GT", 0x100A},
    {"es", "CR", 0x140A},
    {"es", "PA", 0x180A},
    {"es", "DO", 0x1C0A},
    {"es", "VE", 0x200A},
    {"es", "CO", 0x240A},
    {"es", "PE", 0x280A},
    {"es", "AR", 0x2C0A},
    {"es", "EC", 0x300A},
    {"es", "CL", 0x340A},
    {"es", "UY", 0x380A},
    {"es", "PY", 0x3C0A},
    {"es", "BO", 0x400A},
    {"es", "SV", 0x440A},
    {"es", "HN", 0x480A},
    {"es", "NI", 0x4C0A},
    {"es", "PR", 0x500A},
    {"es", "US", 0x540A},
    {"fr", "FR", 0x040C},
    {"fr", "BE", 0x080C},
    {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C},
    {"fr", "LU", 0x140C},
    {"fr", "MC", 0x180C},
    {"pl", "PL", 0x0415},
    {"de", "DE", 0x0407},
    {"de", "CH", 0x0807},
    {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007},
    {"de", "LI", 0x1407},
    {"it", "IT", 0x0410},
    {"it", "CH", 0x0810},
    {"tr", "TR", 0x041F},
    {"da", "DK", 0x0406},
    {"fi", "FI", 0x040B},
    {"nl", "NL", 0x0413},
    {"nl", "BE", 0x0813},
    {"cs", "CZ", 0x0405},
    {"nb", "NO", 0x0414},
    {"no", "NO", 0x0414},
    {"nn", "NO", 0x0814},
    {"sv", "SE", 0x041D},
    {"sv", "FI", 0x081D},
    {"sk", "SK", 0x041B},
    {"hu", "HU", 0x040E},
    {"he", "IL", 0x040D},
    {"iw", "IL", 0x040D},
    {"ko", "KR", 0x0412},
    {"ro", "RO", 0x0418},
    {"bg", "BG", 0x0402},
    {"uk", "UA", 0x0422},
};

}  // namespace

std::uint16_t LcidFromLocaleName(std::string_view name) {
    // language[_territory][.codeset][@modifier]
    const auto cut = name.find_first_of(".@");
    // Codeset and modifier go first, since the territory is taken as everything after the
    // underscore: "de_AT.UTF-8" must shrink to "de_AT" for "AT" to match.
    if (cut != std::string_view::npos) {
        name = name.substr(0, cut);
    }
    // Without an underscore this is npos, so substr takes the whole name as the language. The
    // territory is then empty, matches no row, and "zh" ends at its first row, 0x0804.
    const auto underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1);
    const LocaleLcid* first_of_language = nullptr;
    for (const auto& row : kLocales) {
        // Comparison is exact and case-sensitive, so "DE_AT" is an unknown language here.
        if (language != row.language) {
            continue;
        }
        if (territory == row.territory) {
            return row.lcid;
        }
        // Only the first row is remembered, which is why row order within a language matters.
        // "de_AT" passes DE and CH and returns 0x0C07; "de_BE" runs to the end and falls back to
        // DE, 0x0407.
        if (first_of_language == nullptr) {
            first_of_language = &row;
        }
    }
    return first_of_language != nullptr ? first_of_language->lcid : kLcidEnglishUnitedStates;
}

std::uint16_t SystemDefaultLcid() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, but one with an unknown name still ends the search:
        // LC_ALL=C gives 0x0409 even when LANG is de_DE.
        if (value != nullptr && *value != '\0') {
            return LcidFromLocaleName(value);
        }
    }
    return kLcidEnglishUnitedStates;
}

}  // namespace brelvin::platform
