// A press on a network scanner's panel, timed: the release package's
// receiver (brelvin --network-scanners) against the simulated WSD scanner of
// the tests, in a private HOME. For each press it measures
//   event -> CreateScanJob   what we add before the device is asked for pages
//                            (receiver, event tool, program start, driver,
//                            GetScannerElements)
//   first page sent -> saved what we add after the device's own transfer
//   event -> first page saved
// and the peak memory of a scan started from the computer of 5 and of 50
// feeder pages (300 dpi colour JPG pages), which must not grow with the pages.
//
//   brelvin_bench_network_press PACKAGE_DIR [PRESSES]
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "simulated_wsd_scanner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using brelvin::test::SimulatedWsdScanner;

using brelvin::bench::Environment;
using brelvin::bench::Spawn;

int Run(const Environment& env, const std::vector<std::string>& args) {
    int status = 0;
    ::waitpid(Spawn(env, args, true), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t Files(const std::string& folder) {
    std::error_code ec;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

using brelvin::bench::Median;

// Peak resident memory (MiB) of a scan from the computer of `sheets` pages.
double PeakOfScan(brelvin::bench::Launcher& launcher, const Environment& env,
                  const std::string& program, SimulatedWsdScanner& scanner, int sheets) {
    scanner.LoadSheets(sheets);
    return launcher.Run(env, {program, "-PUSH_PARAM", "wsd:" + scanner.ServiceUrl(), "220111"})
        .peak_mib;
}

}  // namespace

int main(int argc, char** argv) {
    brelvin::bench::Launcher launcher;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PACKAGE_DIR [PRESSES]\n", argv[0]);
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string() + "/brelvin";
    const int presses = argc > 2 ? std::atoi(argv[2]) : 7;
    const fs::path root =
        fs::temp_directory_path() / ("brelvin-bench-" + std::to_string(::getpid()));
    for (const char* dir : {"home/Scans", "etc", "run", "tmp"}) {
        fs::create_directories(root / dir);
    }
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    const Environment env = {{"HOME", root / "home"},
                             {"XDG_CONFIG_DIRS", root / "etc"},
                             {"XDG_RUNTIME_DIR", root / "run"},
                             {"TMPDIR", root / "tmp"},
                             {"PATH", "/usr/bin:/bin"},
                             {"LANG", "C.UTF-8"},
                             {"BRELVIN_WSD_DISCOVERY_PORT", "0"},
                             {"BRELVIN_SCANBD_DIR", root / "scanbd"},
                             {"BRELVIN_SYSTEMD_DIR", root / "systemd"},
                             {"BRELVIN_SPOOL_DIR", root / "spool"}};
    const std::string scans = root / "home/Scans";

    SimulatedWsdScanner scanner;
    Run(env, {program, "-INS"});
    Run(env, {program, "--settings", "--folder", scans, "--open-file", "no", "--open-folder", "no",
              "--network-scanner", scanner.DiscoverySpec(), "--destination",
              "PDF=", "--destination", "Photo=", "--destination", "Bench=220100"});
    const pid_t receiver = Spawn(env, {program, "--network-scanners"}, true);
    std::string entry;
    for (int i = 0; i < 200 && entry.empty(); ++i) {
        for (const auto& name : scanner.PanelEntries()) {
            entry = name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (entry.empty()) {
        std::fprintf(stderr, "the receiver did not subscribe\n");
        ::kill(receiver, SIGTERM);
        return 1;
    }

    std::vector<double> to_job, after_transfer, to_page;
    for (int i = 0; i < presses; ++i) {
        const std::size_t before = Files(scans);
        const auto pressed = Clock::now();
        if (!scanner.Press(entry, "Platen", 1)) {
            std::fprintf(stderr, "press %d failed\n", i);
            break;
        }
        while (Files(scans) == before && Clock::now() - pressed < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const auto saved = Clock::now();
        const auto times = scanner.LastJobTimes();
        to_job.push_back(Ms(times.created - pressed));
        after_transfer.push_back(Ms(saved - times.first_image_sent));
        to_page.push_back(Ms(saved - pressed));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the job ends
    }
    ::kill(receiver, SIGTERM);
    ::waitpid(receiver, nullptr, 0);

    std::printf("press on the panel, 300 dpi colour A4 JPG from the platen (median of %d):\n",
                presses);
    std::printf("  event -> CreateScanJob        %8.1f ms\n", Median(to_job));
    std::printf("  first page sent -> saved      %8.1f ms\n", Median(after_transfer));
    std::printf("  event -> first page saved     %8.1f ms\n", Median(to_page));

    const double five = PeakOfScan(launcher, env, program, scanner, 5);
    const double fifty = PeakOfScan(launcher, env, program, scanner, 50);
    std::printf("peak memory of a feeder scan from the computer (300 dpi colour A4 PDF):\n");
    std::printf("  5 pages %.1f MiB, 50 pages %.1f MiB: %s\n", five, fifty,
                fifty <= five + 8 ? "flat (goal met)" : "grows with the pages (goal missed)");
    fs::remove_all(root);
    return 0;
}
