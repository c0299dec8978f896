/*
 * Tests the mapping from POSIX locale names to Windows language ids, first name by name, then
 * through the environment variables that supply the name.
 */
#include "platform/system_locale.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace brelvin::platform {
namespace {

TEST(SystemLocale, MapsLocaleNamesToLcids) {
    // The low ten bits of an id hold the language, the bits above them the regional variant:
    // 0x0C07 is variant 3 of language 0x07. Names as different as sr_RS@latin, C and the empty one
    // give 0x0409.
    const struct {
        const char* name;
        std::uint16_t lcid;
    } cases[] = {
        {"de_AT.UTF-8", 0x0C07}, {"de_BE", 0x0407},
        {"es_ES.UTF-8", 0x0C0A}, {"es_MX", 0x080A},
        {"es_US", 0x540A},       {"zh_CN.UTF-8", 0x0804},
        {"zh_TW", 0x0404},       {"zh_HK.UTF-8", 0x0C04},
        {"en_GB.UTF-8", 0x0809}, {"en_PH", 0x3409},
        {"ar_QA", 0x4001},       {"fr_MC", 0x180C},
        {"nb_NO.UTF-8", 0x0414}, {"nn_NO", 0x0814},
        {"sr_RS@latin", 0x0409}, {"uk_UA.UTF-8", 0x0422},
        {"pt", 0x0416},          {"he_IL", 0x040D},
        {"C", 0x0409},           {"POSIX", 0x0409},
        {"C.UTF-8", 0x0409},     {"", 0x0409},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LcidFromLocaleName(c.name), c.lcid) << c.name;
    }
}

TEST(SystemLocale, FirstSetVariableWins) {
    test::ScopedEnv all("LC_ALL", std::nullopt);
    // An empty variable counts as unset, so LANG decides here.
    test::ScopedEnv messages("LC_MESSAGES", "");
    test::ScopedEnv lang("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(SystemDefaultLcid(), 0x0411);
    test::ScopedEnv override_all("LC_ALL", "ko_KR.UTF-8");
    EXPECT_EQ(SystemDefaultLcid(), 0x0412);
}

}  // namespace
}  // namespace brelvin::platform
