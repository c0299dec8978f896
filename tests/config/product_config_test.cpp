#include "config/product_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/language.h"
#include "config/model_flags.h"
#include "config_fixture.h"

namespace brelvin {
namespace {

using test::ConfigFixture;

TEST(ProductIniName, DropsTheLastTwelveCharacters) {
    EXPECT_EQ(ProductIniFileName("brelvin"), ".ini");
    EXPECT_EQ(ProductIniFileName("abcdefghijkl"), ".ini");                  // 12
    EXPECT_EQ(ProductIniFileName("abcdefghijklm"), "a.ini");                // 13
    EXPECT_EQ(ProductIniFileName("acmeScanTool-brelvin"), "acmeScan.ini");  // 20
    EXPECT_EQ(ProductIniFileName("\xE6\x89\xAB"
                                 "abcdefghijkl"),
              "\xE6\x89\xAB.ini");
}

TEST(LanguageFilePath, ReplacesTheCodeInTheFileNameOnly) {
    EXPECT_EQ(BuildLanguageFilePath("/opt/pkg/", "abc", "SarnrcXXXX.so", "enus"),
              "/opt/pkg/abcSarnrcenus.so");
    EXPECT_EQ(BuildLanguageFilePath("/XXXX/", "", "SarnXXXX.html", "bu"), "/XXXX/Sarnbu.html");
}

class LanguageChoice : public ConfigFixture {};

TEST_F(LanguageChoice, RegistryValueWinsOverLocale) {
    WriteProductIni("[TWAIN]\nRegistry=SOFTWARE\\Vendor\\Scan\n");
    WriteRegistry("[software\\vendor\\scan]\nLanguage=Japanese\n");
    EXPECT_EQ(GetLanguageCode(), "ja");
    EXPECT_EQ(GetLanguageName(), "Japanese");
}

TEST_F(LanguageChoice, LocaleDecidesWhenTheRegistryDoesNot) {
    const struct {
        const char* registry;  // nullptr: no registry file
        const char* locale;
        const char* code;
        const char* name;
    } cases[] = {
        {"Danish", "da_DK.UTF-8", "enus", "Danish"},  // not in the comparison list
        {"english", "de_DE.UTF-8", "de", "German"},   // case matters
        {nullptr, "es_ES.UTF-8", "esmx", "Spanish"},
        {nullptr, "zh_CN.UTF-8", "zhcn", "Simplified_Chinese"},
        {nullptr, "zh_HK.UTF-8", "zhtw", "Traditional_Chinese"},
        {nullptr, "en_GB.UTF-8", "enus", "English"},
        {nullptr, "uk_UA.UTF-8", "enus", "English"},
        {nullptr, "bg_BG.UTF-8", "bu", "Bulgarian"},
        {nullptr, "C", "enus", "English"},
    };
    WriteProductIni("[TWAIN]\nRegistry=SOFTWARE\\Vendor\\Scan\n");
    for (const auto& c : cases) {
        if (c.registry != nullptr) {
            WriteRegistry(std::string("[SOFTWARE\\Vendor\\Scan]\nLanguage=") + c.registry + "\n");
        } else {
            WriteRegistry("");
        }
        test::ScopedEnv lang("LANG", c.locale);
        EXPECT_EQ(GetLanguageCode(), c.code) << c.locale;
        EXPECT_EQ(GetLanguageName(), c.name) << c.locale;
    }
}

TEST_F(LanguageChoice, MissingKeyOrEmptyRegistryPathFallsBackToLocale) {
    test::ScopedEnv lang("LANG", "fr_FR.UTF-8");
    WriteRegistry("[Other]\nLanguage=Japanese\n");
    WriteProductIni("[TWAIN]\nRegistry=SOFTWARE\\Missing\n");
    EXPECT_EQ(GetLanguageCode(), "fr");
    WriteProductIni("[TWAIN]\n");
    EXPECT_EQ(GetLanguageCode(), "fr");
}

class ModelFlagsFromConfig : public ConfigFixture {};

TEST_F(ModelFlagsFromConfig, SetsFlagsOnlyForExactValuesWithDebugLines) {
    WriteProductIni("[TWAIN]\nFile Prefix=quillet\nIsMerroA3=TRUE\nIsTevin=True\nIsKL7743=TRUE\n");
    testing::internal::CaptureStderr();
    ModelFlags flags;
    const std::string path = GetResourceLibraryPath(&flags);
    const auto lines = test::Lines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(platform::FileNamePart(path), "quilletSarnrcenus.so");
    EXPECT_EQ(platform::DirectoryPart(path), platform::ModuleDirectory());
    EXPECT_TRUE(flags.platform_c);
    EXPECT_TRUE(flags.merro_a3);
    EXPECT_FALSE(flags.tevin);  // "True" is not "TRUE"
    EXPECT_TRUE(flags.kl7743);
    EXPECT_EQ(lines, (std::vector<std::string>{"g_bIsPlatformC = TRUE", "g_bIsMerroA3 = TRUE",
                                               "g_bKL7743 = TRUE"}));
}

TEST_F(ModelFlagsFromConfig, PrefixTestIsCaseSensitiveAndMissingIniGivesNoPrefix) {
    WriteProductIni("[TWAIN]\nFile Prefix=Quillet\n");
    ModelFlags flags;
    GetResourceLibraryPath(&flags);
    EXPECT_FALSE(flags.platform_c);

    std::filesystem::remove(ProductIniPath());
    EXPECT_EQ(platform::FileNamePart(GetResourceLibraryPath(&flags)), "Sarnrcenus.so");
    EXPECT_EQ(platform::FileNamePart(GetPackageFilePath("vorn.so")), "vorn.so");
}

}  // namespace
}  // namespace brelvin
