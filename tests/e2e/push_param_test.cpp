// The "-PUSH_PARAM" launch of the packaged program.
#include <filesystem>

#include "brelvin_resource_ids.h"
#include "e2e_fixture.h"

namespace brelvin::test {
namespace {

// Starts the program with various device and code strings and checks how it decodes them, which
// folder it picks and when it refuses to scan. The fixture adds no setup, so each test creates the
// folders, settings or product file it depends on before calling Run. Evidence comes from the
// order of log lines and from the exit code.
class PushParam : public E2eFixture {};

TEST_F(PushParam, DecodesTheCommandAndLogsEachStepInOrder) {
    MakeDirs(home() + "/Scans");
    WriteSettings(1, 1, home() + "/Scans");
    const RunResult r = Run({"-PUSH_PARAM", "sim", "210110"});
    const auto lines = Lines(r.err);
    // The six code characters come back one by one after "56"; the fifth, 1 here, leads to "multi
    // scan mode".
    EXPECT_TRUE(
        ContainsInOrder(lines, {package_dir_ + "/brelvin -PUSH_PARAM sim 210110", "56 2 1 0 1 1 0 ",
                                "VORNPath:", package_dir_ + "/vorn.so", "sim",
                                home() + "/.config/zivivuro_settings.dat", "multi scan mode"}))
        << r.err;
    EXPECT_EQ(r.exit_code, 0);
}

TEST_F(PushParam, FirstRunUsesThePicturesFolderWithoutWritingSettings) {
    // The switch is accepted in lower case too, and a fifth character of 0 gives single scan mode.
    const RunResult r = Run({"-push_param", "sim", "200100"});
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"56 2 0 0 1 0 0 ", "single scan mode"})) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(home() + "/Pictures"));
    EXPECT_FALSE(std::filesystem::exists(home() + "/.config/zivivuro_settings.dat"));
}

TEST_F(PushParam, MissingSaveFolderIsReportedInTheUsersLanguage) {
    WriteSettings(0, 1, home() + "/gone");
    RunResult r = Run({"-PUSH_PARAM", "sim", "210110"});
    auto lines = Lines(r.err);
    EXPECT_TRUE(
        ContainsInOrder(lines, {home() + "/gone", "ErrorCode:-51", Said(IDS_FOLDER_INVALID)}))
        << r.err;
    // The folder is checked before the scan mode is chosen, so a bad folder never gets that far.
    EXPECT_FALSE(ContainsInOrder(lines, {"multi scan mode"}));

    env_["LANG"] = "zh_CN.UTF-8";
    r = Run({"-PUSH_PARAM", "sim", "210110"});
    EXPECT_NE(r.err.find("用于保存扫描图像的文件夹不存在或无法使用。"), std::string::npos) << r.err;
}

TEST_F(PushParam, PlatformCExpectsEightBytes) {
    // The prefix here and in the product file must agree, because the driver is looked up as
    // prefix plus "vorn.so".
    UseRelocatedPackage("quillet");
    WriteProductIni("[TWAIN]\nFile Prefix=quillet\n");
    MakeDirs(home() + "/Pictures");
    // Seven code characters: the fifth is 0, yet the mode is multi, unlike in the six-character
    // form.
    const RunResult r = Run({"-PUSH_PARAM", "usb:001", "2101001"});
    EXPECT_TRUE(ContainsInOrder(
        Lines(r.err), {"g_bIsPlatformC = TRUE", "nCmdLine = CMD_LINE_C", "56 2 1 0 1 0 0 1 ",
                       "g_bIsPlatformC = TRUE", "VORNPath:", package_dir_ + "/quilletvorn.so",
                       "C平台 multi scan mode"}))
        << r.err;
}

TEST_F(PushParam, InputThatCannotBeHonouredStartsNoScan) {
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"-PUSH_PARAM", "sim", "21011"},
         "Push CMD too short: 5 code characters, 6 needed; no scan"},
        {{"-PUSH_PARAM", std::string(260, 'd'), "210110"},
         "Device path too long: 260 bytes, at most 259; no scan"},
        {{"-PUSH_PARAM", "sim", "810110"}, "Scan Resolution error"},
        {{"-PUSH_PARAM", "sim", "291110"}, "color error"},
    };
    // The folder exists, so a refusal below comes from the arguments alone.
    MakeDirs(home() + "/Pictures");
    for (const auto& c : cases) {
        const RunResult r = Run(c.args);
        const auto lines = Lines(r.err);
        EXPECT_TRUE(ContainsInOrder(lines, {c.line})) << r.err;
        // Every code string in the table has 1 as its fifth character, so a scan that went ahead
        // would log this line.
        EXPECT_FALSE(ContainsInOrder(lines, {"multi scan mode"}));
        EXPECT_EQ(r.exit_code, 1);  // no scan could start
    }
}

}  // namespace
}  // namespace brelvin::test
