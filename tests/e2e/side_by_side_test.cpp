// Real use is concurrent: a panel pressed twice, two devices pushing to one
// PC, an office folder shared with other users. Jobs run side by side into
// one folder and every page of every job must be there, decoded by the
// readers users' viewers are built on; another user who shares the folder
// must not be able to make a job write into a file of the victim's, hang
// it, or stop it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "config/settings_file.h"
#include "e2e_fixture.h"
#include "independent_readers.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

// The page numbers the simulated device drew on the pages of a file, in the
// file's order; -1 for a page that could not be read.
std::vector<int> PageNumbers(const std::string& path, const std::string& scratch) {
    const std::string ext = fs::path(path).extension().string();
    std::vector<int> numbers;
    if (ext == ".pdf") {
        fs::remove_all(scratch);
        MakeDirs(scratch);
        if (Shell("pdftoppm -r 75 -gray '" + path + "' '" + scratch + "/p'") != 0) {
            return {-1};
        }
        std::vector<std::string> pages;
        for (const auto& entry : fs::directory_iterator(scratch)) {
            pages.push_back(entry.path().string());
        }
        std::sort(pages.begin(), pages.end());
        for (const auto& page : pages) {
            numbers.push_back(ReadPageNumber(ReadFile(page)));
        }
        return numbers;
    }
    const auto verdicts = ext == ".ofd" ? JudgeOfd(path) : JudgeImage(path);
    EXPECT_EQ(Problems(verdicts), "") << path;
    for (const auto& v : verdicts) {
        if (v.image && (ext != ".ofd" || v.reader.rfind("page ", 0) == 0)) {
            numbers.push_back(ReadPageNumber(ToPgm(*v.image)));
            if (ext != ".ofd") {
                break;  // one reader's picture of a one-page file is enough
            }
        }
    }
    return numbers;
}

// The local time `seconds` from now as the names use it (yyMMddHHmmss).
std::string TimeName(int seconds) {
    const std::time_t when = std::time(nullptr) + seconds;
    std::tm tm{};
    ::localtime_r(&when, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

class SideBySide : public E2eFixture {
  protected:
    SideBySide() {
        MakeDirs(scans());
        WriteSettings(0, 0, scans());
    }

    // Starts `count` jobs at once with `env` variations and waits for all.
    std::vector<RunResult> RunTogether(const std::vector<std::map<std::string, std::string>>& envs,
                                       const std::string& device, const std::string& codes) {
        std::vector<std::unique_ptr<RunningProgram>> programs;
        for (const auto& changes : envs) {
            auto env = env_;
            for (const auto& [name, value] : changes) {
                env[name] = value;
            }
            programs.push_back(std::make_unique<RunningProgram>(
                package_dir_ + "/" + program_name_,
                std::vector<std::string>{"-PUSH_PARAM", device, codes}, env));
        }
        std::vector<RunResult> results;
        for (auto& program : programs) {
            results.push_back(program->Wait(120));
        }
        return results;
    }

    // Runs a shell script as another user ("nobody" when the tests run as
    // root; the same user otherwise, which still tries every path trick).
    std::unique_ptr<RunningProgram> StartAsNeighbour(const std::string& script) {
        std::vector<std::string> args = {"-c", script};
        std::string program = "/bin/sh";
        if (::geteuid() == 0) {
            args = {"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh", "-c", script};
            program = "/usr/bin/setpriv";
        }
        return std::make_unique<RunningProgram>(
            program, args, std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}});
    }

    // A folder that the user and the neighbour both write to.
    void ShareTheSaveFolder() {
        ::chmod(root_.path().c_str(), 0755);
        ::chmod(home().c_str(), 0755);
        ::chmod(scans().c_str(), 0777);  // group-writable shares have no sticky bit either
    }

    std::vector<std::string> Visible(const std::string& folder) const {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string()[0] != '.') {
                files.push_back(entry.path().string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }
};

// Three jobs at once into one folder, several times, in each kind of output:
// one file per page (colour JPG; grey JPG through the image encoding
// library) and one document per job (PDF, OFD). Every job's pages 1 to 3
// must be there once each.
TEST_F(SideBySide, ThreeJobsIntoOneFolderKeepEveryPage) {
    const struct {
        const char* what;
        const char* codes;
        const char* extension;
        std::size_t files_per_job;
    } cases[] = {
        {"colour JPG", "020110", ".jpg", 3},
        {"grey JPG", "010110", ".jpg", 3},
        {"multi-page PDF", "020211", ".pdf", 1},
        {"multi-page OFD", "020411", ".ofd", 1},
    };
    constexpr int kJobs = 3;
    constexpr int kRounds = 3;
    for (const auto& c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round + 1));
            fs::remove_all(scans());
            MakeDirs(scans());
            const auto results = RunTogether(std::vector<std::map<std::string, std::string>>(kJobs),
                                             "sim:pages=3,line_us=200", c.codes);
            for (const auto& r : results) {
                EXPECT_EQ(r.exit_code, 0) << r.err;
                for (const auto& line : Lines(r.err)) {
                    EXPECT_NE(line.rfind("Brelvin: ", 0), 0u) << line;
                }
            }
            const auto files = Visible(scans());
            EXPECT_EQ(files.size(), kJobs * c.files_per_job);
            std::map<int, int> pages;  // page number -> how many jobs delivered it
            for (const auto& file : files) {
                EXPECT_EQ(fs::path(file).extension(), c.extension);
                const auto numbers = PageNumbers(file, root_ / "pages");
                if (c.files_per_job == 1) {
                    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3})) << file;
                }
                for (const int n : numbers) {
                    ++pages[n];
                }
            }
            EXPECT_EQ(pages, (std::map<int, int>{{1, kJobs}, {2, kJobs}, {3, kJobs}}));
        }
    }
}

// Two OFD jobs of one user into two folders: each builds its package in a
// folder of its own, so each folder gets its own whole document.
TEST_F(SideBySide, TwoOfdJobsIntoTwoFoldersEachGetTheirDocument) {
    const std::string other_home = root_ / "home2";
    MakeDirs(other_home + "/Scans");
    MakeDirs(other_home + "/.config");
    WriteFile(other_home + "/.config/zivivuro_settings.dat",
              EncodeSettingsRecord({0, 0, other_home + "/Scans"}));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        fs::remove_all(scans());
        MakeDirs(scans());
        fs::remove_all(other_home + "/Scans");
        MakeDirs(other_home + "/Scans");
        const auto results =
            RunTogether({{}, {{"HOME", other_home}}}, "sim:pages=8,line_us=50", "020411");
        for (const auto& r : results) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
        }
        for (const std::string& folder : {scans(), other_home + "/Scans"}) {
            const auto files = Visible(folder);
            ASSERT_EQ(files.size(), 1u) << folder;
            EXPECT_EQ(PageNumbers(files[0], root_ / "pages"),
                      (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
        }
        EXPECT_TRUE(fs::is_empty(root_ / ("tmp/brelvin-" + std::to_string(::getuid()))));
    }
}

// The neighbour plants, for the seconds the job will run, links to the
// victim's file and FIFOs at the naming probe's names, and links at the
// first page names. The job neither follows a link nor waits on a FIFO,
// saves every page, and leaves the neighbour's entries alone.
TEST_F(SideBySide, LinksAndFifosAtTheNamesAJobWillUseAreLeftAlone) {
    ShareTheSaveFolder();
    const std::string victim = scans() + "/thesis.txt";
    WriteFile(victim, "the victim's work");
    std::string script = "cd '" + scans() + "' || exit 1\n";
    for (int s = 0; s < 40; ++s) {
        const std::string t = TimeName(s);
        script +=
            s % 2 == 0 ? "ln -s thesis.txt " + t + "temp.dat\n" : "mkfifo " + t + "temp.dat\n";
        script += "ln -s thesis.txt img-" + t + "-001.jpg\n";
    }
    ASSERT_EQ(StartAsNeighbour(script)->Wait().exit_code, 0);
    const auto planted = Visible(scans());

    const RunResult r = Run({"-PUSH_PARAM", "sim:pages=3", "020110"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(victim), "the victim's work");
    std::vector<std::string> pages;
    for (const auto& file : Visible(scans())) {
        if (!std::binary_search(planted.begin(), planted.end(), file)) {
            pages.push_back(file);
        }
    }
    ASSERT_EQ(pages.size(), 3u) << r.err;
    std::vector<int> numbers;
    for (const auto& page : pages) {
        EXPECT_FALSE(fs::is_symlink(page)) << page;
        for (const int n : PageNumbers(page, root_ / "pages")) {
            numbers.push_back(n);
        }
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
    for (const auto& entry : planted) {
        EXPECT_TRUE(fs::is_symlink(entry) || fs::is_fifo(entry) || entry == victim) << entry;
    }
}

// While the jobs run, the neighbour swaps every hidden or new entry of the
// shared folder for a link to the victim's file, as one would swap a part
// file that is reopened by its name. Nothing reaches the victim's file and
// every page that is published is whole.
TEST_F(SideBySide, SwappingFilesForLinksWhileAJobWritesReachesNothing) {
    ShareTheSaveFolder();
    const std::string victim = root_ / "thesis.txt";
    WriteFile(victim, "the victim's work");
    ::chmod(victim.c_str(), 0644);
    auto neighbour = StartAsNeighbour(
        "cd '" + scans() +
        "' || exit 1\n"
        "while [ ! -e stop ]; do\n"
        "  for f in .??* *.part* *temp*.dat; do\n"
        "    [ -e \"$f\" ] && [ ! -L \"$f\" ] && mv -f \"$f\" \"stolen-$f\" 2>/dev/null &&"
        " ln -s '" +
        victim +
        "' \"$f\"\n"
        "  done\n"
        "done\n"
        "exit 0\n");
    // Grey pages: the image encoding library writes them by name, after the
    // temporary bitmap, which leaves a neighbour the most time.
    const auto results = RunTogether(std::vector<std::map<std::string, std::string>>(2),
                                     "sim:pages=3,line_us=500", "010110");
    WriteFile(scans() + "/stop", "");
    neighbour->Wait();
    fs::remove(scans() + "/stop");
    for (const auto& r : results) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(ReadFile(victim), "the victim's work");
    std::size_t pages = 0;
    for (const auto& file : Visible(scans())) {
        if (fs::path(file).extension() == ".jpg" && !fs::is_symlink(file) &&
            fs::path(file).filename().string().rfind("stolen-", 0) != 0) {
            EXPECT_EQ(Problems(JudgeImage(file)), "") << file;
            ++pages;
        }
    }
    EXPECT_EQ(pages, 6u);
}

// The neighbour made our private temporary folder's name first. Document
// jobs go on in a folder nobody else can make, say once which one and why,
// and put nothing into the neighbour's folder.
TEST_F(SideBySide, ASquattedTemporaryFolderDoesNotStopDocumentJobs) {
    ::chmod(root_.path().c_str(), 0755);
    ::chmod((root_ / "tmp").c_str(), 01777);
    const std::string squatted = root_ / ("tmp/brelvin-" + std::to_string(::getuid()));
    ASSERT_EQ(StartAsNeighbour("mkdir -m 777 '" + squatted + "'")->Wait().exit_code, 0);
    for (const char* codes : {"020211", "020411", "010110"}) {
        SCOPED_TRACE(codes);
        fs::remove_all(scans());
        MakeDirs(scans());
        const RunResult r = Run({"-PUSH_PARAM", "sim:pages=2", codes});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const auto lines = Lines(r.err);
        const auto notes = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind("Brelvin: the temporary folder " + squatted + " cannot be used", 0) ==
                       0 &&
                   line.find("using " + root_ / "run/brelvin instead") != std::string::npos;
        });
        EXPECT_EQ(notes, 1) << r.err;
        const auto files = Visible(scans());
        EXPECT_EQ(files.size(), std::string(codes) == "010110" ? 2u : 1u) << r.err;
        for (const auto& file : files) {
            EXPECT_FALSE(PageNumbers(file, root_ / "pages").empty()) << file;
        }
        EXPECT_TRUE(fs::is_empty(squatted));
    }
}

}  // namespace
}  // namespace brelvin::test
