// A job from a network scanner's feeder, Brelvin against scanimage over
// SANE's own WSD backend (sane-airscan, Debian's sane-airscan), on the
// tests' simulated WSD scanner on loopback, the two taking turns: ten
// colour A4 pages at 300 dpi, as JPG page files and as one PDF, and as JPG
// page files whose blank pages Brelvin looks for (so it decodes every
// page, as any choice that reads the pixels does). For each
// it prints the median CPU (user + system), wall time and peak memory, and
// checks the goals: Brelvin's CPU at most 0.5 x scanimage's, its peak
// memory at most a raw page + 64 MiB, its wall time at most the device's
// own transfer (scanimage's wall time stands for it) + 0.3 s.
//
//   brelvin_bench_wsd_vs_scanimage PACKAGE_DIR [RUNS]     (default 3)
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "simulated_wsd_scanner.h"

namespace {

namespace fs = std::filesystem;
using brelvin::bench::Environment;
using brelvin::bench::Median;
using brelvin::bench::Spawn;

constexpr int kPages = 10;
// A4 at 300 dpi in colour: 2480 x 3508 pixels, 3 bytes each.
constexpr double kRawPageMiB = 2480.0 * 3508 * 3 / (1 << 20);

using Cost = brelvin::bench::ProcessCost;

std::size_t FilesIn(const fs::path& folder) {
    std::error_code ec;
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        count += entry.is_regular_file() ? 1U : 0U;
    }
    return count;
}

void Clear(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

}  // namespace

int main(int argc, char** argv) {
    brelvin::bench::Launcher launcher;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PACKAGE_DIR [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string() + "/brelvin";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!fs::exists("/usr/bin/scanimage") || !fs::exists("/etc/sane.d/airscan.conf")) {
        std::fprintf(stderr, "needs scanimage (sane-utils) and sane-airscan\n");
        return 1;
    }
    const fs::path root =
        fs::temp_directory_path() / ("brelvin-bench-" + std::to_string(::getpid()));
    for (const char* dir : {"home/Scans", "etc", "run", "tmp", "sane", "scanimage"}) {
        fs::create_directories(root / dir);
    }
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    brelvin::test::SimulatedWsdScanner scanner;
    // SANE loads only sane-airscan, which knows only this device.
    std::ofstream(root / "sane/dll.conf") << "airscan\n";
    std::ofstream(root / "sane/airscan.conf") << "[devices]\n\"Sim\" = " << scanner.ServiceUrl()
                                              << ", wsd\n[options]\ndiscovery = disable\n";
    const Environment env = {{"HOME", root / "home"},
                             {"XDG_CONFIG_DIRS", root / "etc"},
                             {"XDG_RUNTIME_DIR", root / "run"},
                             {"TMPDIR", root / "tmp"},
                             {"PATH", "/usr/bin:/bin"},
                             {"LANG", "C.UTF-8"},
                             {"SANE_CONFIG_DIR", root / "sane"},
                             {"BRELVIN_WSD_DISCOVERY_PORT", "0"},
                             {"BRELVIN_SCANBD_DIR", root / "scanbd"},
                             {"BRELVIN_SYSTEMD_DIR", root / "systemd"},
                             {"BRELVIN_SPOOL_DIR", root / "spool"}};
    const fs::path scans = root / "home/Scans";
    launcher.Run(env, {program, "--settings", "--folder", scans, "--open-file", "no",
                       "--open-folder", "no"});

    struct Job {
        const char* name;
        std::string codes;              // Brelvin's: 300 dpi colour A4 from the feeder
        std::string scanimage_format;   // scanimage's output
        const char* skip_blank = "no";  // Brelvin looks at every page's pixels
    };
    const Job jobs[] = {{"JPG pages", "220111", "jpeg"},
                        {"one PDF", "220211", "pdf"},
                        {"JPG, blank", "220111", "jpeg", "yes"}};
    std::printf(
        "%d colour A4 pages at 300 dpi from the simulated WSD scanner's feeder, %d runs "
        "each, taking turns (medians)\n",
        kPages, runs);
    std::printf("%-10s %-10s %8s %8s %10s\n", "job", "program", "CPU s", "wall s", "peak MiB");
    for (const Job& job : jobs) {
        launcher.Run(env, {program, "--settings", "--skip-blank", job.skip_blank});
        std::vector<double> cpu[2], wall[2], peak[2];
        bool all_ok = true;
        for (int run = 0; run < runs; ++run) {
            Clear(scans);
            scanner.LoadSheets(kPages);
            const Cost ours = launcher.Run(
                env, {program, "-PUSH_PARAM", "wsd:" + scanner.ServiceUrl(), job.codes});
            all_ok =
                all_ok && ours.ok &&
                FilesIn(scans) == (job.codes[3] == '1' ? static_cast<std::size_t>(kPages) : 1U);
            Clear(root / "scanimage");
            scanner.LoadSheets(kPages);
            const std::string out = (root / "scanimage").string();
            const Cost theirs = launcher.Run(
                env,
                {"/usr/bin/scanimage", "-d", "airscan:w0:Sim", "--source", "ADF", "--resolution",
                 "300", "--mode", "Color", "-x", "210", "-y", "297",
                 "--format=" + job.scanimage_format,
                 "--batch=" + out + "/p%02d." + (job.scanimage_format == "jpeg" ? "jpg" : "pdf")});
            // scanimage's batch puts every page into one PDF.
            const std::size_t their_files =
                job.scanimage_format == "jpeg" ? static_cast<std::size_t>(kPages) : 1U;
            all_ok = all_ok && FilesIn(root / "scanimage") == their_files;
            for (int side = 0; side < 2; ++side) {
                const Cost& cost = side == 0 ? ours : theirs;
                cpu[side].push_back(cost.cpu_s);
                wall[side].push_back(cost.wall_s);
                peak[side].push_back(cost.peak_mib);
            }
        }
        for (int side = 0; side < 2; ++side) {
            std::printf("%-10s %-10s %8.2f %8.2f %10.1f\n", job.name,
                        side == 0 ? "brelvin" : "scanimage", Median(cpu[side]), Median(wall[side]),
                        Median(peak[side]));
        }
        const double cpu_ratio = Median(cpu[0]) / Median(cpu[1]);
        if (std::string(job.skip_blank) == "yes") {
            std::printf(
                "  CPU %.2f x scanimage's (every page decoded once: the goals are the "
                "plain jobs')\n",
                cpu_ratio);
            continue;
        }
        const bool cpu_met = cpu_ratio <= 0.5;
        const bool memory_met = Median(peak[0]) <= kRawPageMiB + 64;
        const bool wall_met = Median(wall[0]) <= Median(wall[1]) + 0.3;
        std::printf(
            "  CPU %.2f x scanimage's (goal 0.5: %s); peak memory %s a raw page + 64 MiB "
            "(%.1f MiB); wall %s the device's transfer + 0.3 s%s\n",
            cpu_ratio, cpu_met ? "met" : "MISSED", memory_met ? "within" : "ABOVE",
            kRawPageMiB + 64, wall_met ? "within" : "ABOVE",
            all_ok ? "" : "; A JOB FAILED OR SAVED OTHER FILES");
    }
    fs::remove_all(root);
    return 0;
}
