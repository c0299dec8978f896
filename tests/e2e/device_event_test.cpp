// Registration with -INS/-UNI and scans started by a device's event, through
// the still-image service stand-in and its event tool.
#include <filesystem>

#include "e2e_fixture.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

// Scans are counted in the Pictures folder of the test's home, since no test here names another
// one, and registration is judged by the handlers.ini the program leaves under etc().
class DeviceEvents : public E2eFixture {
  protected:
    // Pictures() iterates this folder with the overload that throws, so it has to exist before the
    // first count.
    DeviceEvents() { MakeDirs(home() + "/Pictures"); }
    // Raises a scan event as the device's Start button would, waiting for
    // the started handlers.
    RunResult Event(const std::string& data, const std::string& device_path = "sim") {
        // The tool is taken from package_dir_ at the time of the call, so a test that switches to
        // a relocated package needs a copy of it there first.
        return RunProgram(package_dir_ + "/brelvin-sti-event",
                          {"--wait", "scanner0", data, device_path}, env_);
    }
    std::string Handlers() const { return ReadFile(etc() + "/brelvin-sti/handlers.ini"); }
    std::size_t Pictures() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(home() + "/Pictures"), fs::directory_iterator()));
    }
};

TEST_F(DeviceEvents, RegisterScanOnEventAndUnregister) {
    // Mixed case on purpose: the mode word has to match whatever its case.
    const RunResult ins = Run({"-iNs"});
    EXPECT_EQ(ins.exit_code, 0);
    EXPECT_NE(Handlers().find("Brelvin=" + package_dir_ + "/brelvin"), std::string::npos)
        << Handlers();

    const RunResult event = Event("56 00 01 00 01 01 00");  // 75 dpi grey A4 jpg, multi
    EXPECT_EQ(event.exit_code, 0) << event.err;
    EXPECT_EQ(Pictures(), 1u) << event.err;

    const RunResult uni = Run({"-UNI"});
    EXPECT_TRUE(ContainsInOrder(Lines(uni.err), {"Brelvin:uni out"}));
    EXPECT_EQ(Handlers().find("Brelvin="), std::string::npos);
    // The same bytes that scanned before now reach no handler, and the count stays at the one
    // picture from before -UNI.
    const RunResult later = Event("56 00 01 00 01 01 00");
    EXPECT_NE(later.err.find("no handler is registered"), std::string::npos);
    EXPECT_EQ(Pictures(), 1u);
}

TEST_F(DeviceEvents, EventDataMustHaveTheCommandsLength) {
    Run({"-INS"});
    // The handler's lines go to the event tool's standard error.
    RunResult r = Event("56 00 01 00 01 01 00");
    EXPECT_TRUE(ContainsInOrder(
        Lines(r.err),
        {package_dir_ + "/brelvin /StiDevice:scanner0", "DeviceName:", "scanner0", "CBDATA value:7",
         "Brelvin get a event. Event data:", "56 00 01 00 01 01 00 ",
         "VORNPath:", "DevicePath:", "sim", "multi scan mode", "Exit application"}))
        << r.err;
    // One byte more than the seven accepted above: the handler reports the length and stops before
    // choosing a scan mode, so the single picture is still the first event's.
    r = Event("56 00 01 00 01 01 00 00");
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"CBDATA value:8", "CMD line error"})) << r.err;
    EXPECT_FALSE(ContainsInOrder(Lines(r.err), {"multi scan mode"}));
    EXPECT_EQ(Pictures(), 1u);
}

TEST_F(DeviceEvents, PlatformCTakesEightBytes) {
    UseRelocatedPackage("quillet");
    WriteProductIni("[TWAIN]\nFile Prefix=quillet\n");
    // Event() would otherwise find no tool in the relocated package; the copy comes after the
    // switch because package_dir_ is its target.
    fs::copy_file(PackageDir() + "/brelvin-sti-event", package_dir_ + "/brelvin-sti-event");
    Run({"-INS"});
    RunResult r = Event("56 00 01 00 01 01 00");
    EXPECT_TRUE(ContainsInOrder(Lines(r.err),
                                {"nCmdLine = CMD_LINE_C", "CBDATA value:7", "CMD line error"}))
        << r.err;
    // The lengths trade places here: seven bytes, enough for the default package, were refused
    // just above, and eight are accepted.
    r = Event("56 00 01 00 01 00 00 00");
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"CBDATA value:8", "C平台 single scan mode"}))
        << r.err;
}

TEST_F(DeviceEvents, MissingLibrariesEndQuietly) {
    // The libraries are deleted from a private copy, which leaves the package the other tests run
    // intact.
    UseRelocatedPackage("");
    fs::remove(package_dir_ + "/Kelmo.so");
    fs::remove(package_dir_ + "/sti.so");
    const RunResult ins = Run({"-INS"});
    EXPECT_EQ(ins.exit_code, 0);
    // The last line may be a destructor's trace. With "Brelvin:ins out" followed by
    // "~CScanUtility", end()[-2] picks the former; without the trace, back() does.
    EXPECT_EQ(
        Lines(ins.err).back() == "~CScanUtility" ? Lines(ins.err).end()[-2] : Lines(ins.err).back(),
        "Brelvin:ins out");
    EXPECT_FALSE(fs::exists(etc() + "/brelvin-sti/handlers.ini"));
    // With no handler registered the event tool would start nothing, so the program gets the
    // handler's argument directly.
    const RunResult event = Run({"/StiDevice:scanner0"});
    EXPECT_FALSE(ContainsInOrder(Lines(event.err), {"DeviceName:"}));
    EXPECT_EQ(event.exit_code, 1);  // no scan could start
}

TEST_F(DeviceEvents, EventToolRefusesBadInput) {
    const std::vector<std::vector<std::string>> bad = {
        {"scanner0", "56 00"},         // too few arguments
        {"../escape", "56", "sim"},    // device name
        {"scanner0", "56 zz", "sim"},  // not hexadecimal
        {"scanner0", "", "sim"},       // no bytes
        {"scanner0", "563", "sim"},    // three digits
    };
    for (const auto& args : bad) {
        const RunResult r = RunProgram(PackageDir() + "/brelvin-sti-event", args, env_);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("usage: brelvin-sti-event"), std::string::npos);
    }
    // This is "../escape" with its slash dropped: a tool that tidied the name instead of refusing
    // it would leave this file.
    EXPECT_FALSE(fs::exists(etc() + "/brelvin-sti/devices/..escape.ini"));
}

}  // namespace
}  // namespace brelvin::test
