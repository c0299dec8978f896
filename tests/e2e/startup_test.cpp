// Start-up and run modes of the packaged program.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "brelvin_resource_ids.h"
#include "e2e_fixture.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

class Startup : public E2eFixture {};

// The last line before shut-down (the scan runner's destructor logs last).
std::string LastLineBeforeShutdown(const std::string& err) {
    auto lines = Lines(err);
    while (!lines.empty() && lines.back() == "~CScanUtility") {
        lines.pop_back();
    }
    return lines.empty() ? std::string() : lines.back();
}

TEST_F(Startup, MissingResourceLibraryEndsEveryModeSilently) {
    WriteProductIni("[TWAIN]\nFile Prefix=nosuch\n");
    const std::vector<std::vector<std::string>> modes = {
        {}, {"-INS"}, {"-UNI"}, {"/StiDevice:scanner0"}, {"-PUSH_PARAM", "sim", "210110"}};
    for (const auto& args : modes) {
        const RunResult r = Run(args);
        EXPECT_EQ(LastLineBeforeShutdown(r.err), "m_hResourceHandle =0 ;GetLastError:2") << r.err;
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Startup, CommandLineIsTheFirstLine) {
    const RunResult r = Run({"-ins", "extra argument"});
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(Lines(r.err).front(), package_dir_ + "/brelvin -ins \"extra argument\"");
}

TEST_F(Startup, RegistrationWordsInAnyCase) {
    for (const std::string word : {"-INS", "-ins", "-iNs"}) {
        const RunResult r = Run({word});
        EXPECT_EQ(LastLineBeforeShutdown(r.err), "Brelvin:ins out") << r.err;
        EXPECT_EQ(r.exit_code, 0);
    }
    EXPECT_EQ(LastLineBeforeShutdown(Run({"-Uni"}).err), "Brelvin:uni out");
}

TEST_F(Startup, OtherArgumentsOpenTheSettingsDialog) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"/RESTART"}, {"-PUSH_PARAM", "sim"}}) {
        const RunResult r = Run(args);
        EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"Brelvin:show window"})) << r.err;
        EXPECT_NE(r.err.find("settings dialog needs a graphical display"), std::string::npos);
        EXPECT_EQ(r.exit_code, 1);  // nothing could be shown
    }
}

TEST_F(Startup, SecondSettingsDialogEndsAtOnce) {
    const std::string lock = root_ / "run/ORVANTA_BRELVIN.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const RunResult r = Run({});
    ::close(fd);
    // The holder listens for nothing: there is nothing to bring forward.
    EXPECT_EQ(LastLineBeforeShutdown(r.err), "settings dialog already open") << r.err;
    EXPECT_EQ(r.exit_code, 0);
}

// A second start brings the open settings dialog to the front and ends.
TEST_F(Startup, SecondSettingsDialogOnADisplayRaisesTheFirst) {
    env_["QT_QPA_PLATFORM"] = "offscreen";
    auto first = Start({});
    ASSERT_TRUE(first->WaitForLine("raise requests at " + root_ / "run/ORVANTA_BRELVIN.sock"));
    const RunResult second = Run({});
    EXPECT_EQ(LastLineBeforeShutdown(second.err), "settings dialog already open: raised")
        << second.err;
    EXPECT_EQ(second.exit_code, 0);
    EXPECT_TRUE(first->WaitForLine("settings dialog raised", 20));
    first->Signal(SIGTERM);
    first->Wait();
}

// A runtime folder that is not the user's alone (root with a kept
// environment, a shared folder): another account's link at the lock's name
// makes nothing, and another account's held lock does not stop the dialog,
// whose lock then lives in the private temporary folder.
TEST_F(Startup, AnotherAccountsRuntimeFolderNeitherMisleadsNorStopsTheDialog) {
    if (!CanActAsOthers()) {
        GTEST_SKIP() << "needs root to act as a second account";
    }
    const std::string shared = root_ / "shared-run";
    MakeDirs(shared);
    ::chmod(root_.path().c_str(), 0755);
    ::chmod(shared.c_str(), 01777);
    env_["XDG_RUNTIME_DIR"] = shared;
    const std::string victim = root_ / "nologin";
    const std::string neighbour = "--reuid=" + std::to_string(kNeighbourUid);
    const std::string group = "--regid=" + std::to_string(kNeighbourUid);
    ASSERT_EQ(RunProgram("/usr/bin/setpriv",
                         {neighbour, group, "--clear-groups", "/bin/ln", "-s", victim,
                          shared + "/ORVANTA_BRELVIN.lock"},
                         {})
                  .exit_code,
              0);
    RunResult r = Run({});
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_TRUE(
        ContainsInOrder(Lines(r.err), {"raise requests at " + root_ / "tmp/brelvin-0/"
                                                                      "ORVANTA_BRELVIN.sock"}))
        << r.err;

    fs::remove(shared + "/ORVANTA_BRELVIN.lock");
    const std::string lock = shared + "/ORVANTA_BRELVIN.lock";
    RunningProgram holder(
        "/usr/bin/setpriv",
        {neighbour, group, "--clear-groups", "/usr/bin/flock", lock, "/bin/sleep", "30"}, {});
    const auto held = [&] {
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        const bool taken = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return taken;
    };
    for (int i = 0; i < 2000 && !held(); ++i) {
        ::usleep(10000);
    }
    ASSERT_TRUE(held());
    r = Run({});
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"Brelvin:show window"})) << r.err;
    EXPECT_EQ(r.err.find("settings dialog already open"), std::string::npos) << r.err;
    holder.Signal(SIGTERM);
    holder.Wait();
}

TEST_F(Startup, ModelFlagsAreLoggedBeforeAnyMode) {
    UseRelocatedPackage("acme");
    WriteProductIni("[TWAIN]\nFile Prefix=acme\nIsTevin=TRUE\nIsKL7743=TRUE\n");
    const RunResult r = Run({"-ins"});
    EXPECT_TRUE(
        ContainsInOrder(Lines(r.err), {"g_bIsTevin = TRUE", "g_bKL7743 = TRUE", "Brelvin:ins out"}))
        << r.err;
}

TEST_F(Startup, RenamedProgramReadsItsOwnProductIni) {
    // 20 characters: the ProductIni is named after the first 8.
    UseRelocatedPackage("acme", "acmeScan-brelvin-app");
    WriteProductIni("[TWAIN]\nFile Prefix=acme\nIsMerroA3=TRUE\n", "acmeScan-brelvin-app");
    const RunResult r = Run({"-ins"});
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"g_bIsMerroA3 = TRUE", "Brelvin:ins out"})) << r.err;
}

// The network scanners' libraries are loaded only by the commands that use
// them: a package without that library still scans, and the network
// commands say what is missing.
TEST_F(Startup, ScansWorkWithoutTheNetworkScannersLibrary) {
    UseRelocatedPackage("", "brelvin");
    fs::remove(package_dir_ + "/brelvin-network.so");
    MakeDirs(scans());
    WriteSettings(0, 0, scans());

    const RunResult scan = Run({"-PUSH_PARAM", "sim", "020110"});
    EXPECT_EQ(scan.exit_code, 0) << scan.err;
    EXPECT_EQ(ScanFiles(".jpg").size(), 1u);

    const RunResult receiver = Run({"--network-scanners"});
    EXPECT_EQ(receiver.exit_code, 1);
    EXPECT_NE(receiver.err.find("the network scanners' library cannot be loaded"),
              std::string::npos)
        << receiver.err;

    // SANE with no backend: nothing of SANE's is listed or kept.
    MakeDirs(root_ / "sane");
    WriteFile(root_ / "sane/dll.conf", "");
    env_["SANE_CONFIG_DIR"] = root_ / "sane";
    const RunResult list = Run({"--list-devices"});
    EXPECT_EQ(list.exit_code, 0) << list.err;
    EXPECT_EQ(Lines(list.out).front().rfind("sim: ", 0), 0u) << list.out;
    EXPECT_NE(list.out.find("(network scanners not listed: the network scanners' library"),
              std::string::npos)
        << list.out;

    // A network scanner cannot be set up, and nothing is written.
    const RunResult setup = Run({"--settings", "--network-scanner", "auto"});
    EXPECT_EQ(setup.exit_code, 1);
    EXPECT_FALSE(fs::exists(home() + "/.config/brelvin-network.conf"));
}

// The TIFF and GIF writers' library is loaded only by the pages that need
// it: without it, JPG and PDF pages are saved as ever, and a TIFF page is
// kept elsewhere with the job's message, as a page that cannot be written.
TEST_F(Startup, ScansWorkWithoutThePageFormatsLibraryButForItsFormats) {
    UseRelocatedPackage("", "brelvin");
    fs::remove(package_dir_ + "/brelvin-formats.so");
    MakeDirs(scans());
    WriteSettings(0, 0, scans());

    for (const char* codes : {"020110", "020210"}) {
        const RunResult scan = Run({"-PUSH_PARAM", "sim", codes});
        EXPECT_EQ(scan.exit_code, 0) << scan.err;
        EXPECT_EQ(scan.err.find("the page formats' library"), std::string::npos) << scan.err;
    }
    EXPECT_EQ(ScanFiles(".jpg").size(), 1u);
    EXPECT_EQ(ScanFiles(".pdf").size(), 1u);

    const RunResult tiff = Run({"-PUSH_PARAM", "sim", "020010"});
    EXPECT_EQ(tiff.exit_code, 1) << tiff.err;
    EXPECT_NE(tiff.err.find("the page formats' library cannot be loaded"), std::string::npos)
        << tiff.err;
    EXPECT_TRUE(ScanFiles(".tif").empty());
    EXPECT_NE(tiff.err.find(EnglishText(IDS_PAGES_KEPT)), std::string::npos) << tiff.err;
}

}  // namespace
}  // namespace brelvin::test
