// Faults from the device, the disk and the user, end to end: each job must
// end with a clear message (or none, where the user or the device asked for
// the end), leave no half-written file in the save folder and keep every
// page scanned before the fault. docs/fault-injection.md tabulates them.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e_fixture.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

constexpr char kJam[] = "Brelvin: Paper jam. Remove the jammed paper and try again.";
constexpr char kCoverOpen[] = "Brelvin: The scanner cover is open. Close it and try again.";
constexpr char kNoPaper[] =
    "Brelvin: There is no paper in the document feeder. Load the pages and try again.";
constexpr char kNoFolder[] =
    "Brelvin: The folder for scanned images does not exist or cannot be used. Please choose "
    "another folder.";
constexpr char kNotSaved[] =
    "Brelvin: The scanned images could not be saved. Check that there is enough free disk space.";

std::string Tail(const std::string& bytes, std::size_t n) {
    return bytes.size() <= n ? bytes : bytes.substr(bytes.size() - n);
}

bool IsWholeJpeg(const std::string& path) {
    const std::string bytes = ReadFile(path);
    return bytes.size() > 4 && bytes.compare(0, 2, "\xFF\xD8") == 0 && Tail(bytes, 2) == "\xFF\xD9";
}

// True when the file is whole for its type: JPEG ends in its end marker, PDF
// in "%%EOF", PNG in its IEND chunk, an OFD package passes unzip's test.
bool IsComplete(const std::string& path) {
    const std::string bytes = ReadFile(path);
    const std::string ext = fs::path(path).extension().string();
    if (ext == ".jpg") {
        return IsWholeJpeg(path);
    }
    if (ext == ".pdf") {
        return bytes.rfind("%PDF", 0) == 0 && Tail(bytes, 16).find("%%EOF") != std::string::npos;
    }
    if (ext == ".png") {
        return Tail(bytes, 12).compare(4, 4, "IEND") == 0;
    }
    if (ext == ".ofd") {
        return Shell("unzip -tqq '" + path + "' >/dev/null 2>&1") == 0;
    }
    return false;
}

class FaultInjection : public E2eFixture {
protected:
    FaultInjection() {
        MakeDirs(scans());
        WriteSettings(0, 0, scans());
    }

    // Every file in the save folder, which must all be whole.
    std::vector<std::string> CheckedFiles() const {
        std::vector<std::string> files;
        if (!fs::exists(scans())) {
            return files;
        }
        for (const auto& entry : fs::directory_iterator(scans())) {
            files.push_back(entry.path().string());
            EXPECT_TRUE(IsComplete(entry.path().string())) << entry.path() << " is not whole";
        }
        return files;
    }

    // Starts a job and returns once the first page file is in the save
    // folder under its own name (`or_partial`: or as a hidden partial file or
    // the naming probe, which come before it).
    std::unique_ptr<RunningProgram> StartAndWaitForFirstFile(const std::string& device,
                                                             const std::string& codes,
                                                             bool or_partial = false) {
        auto program = Start({"-PUSH_PARAM", device, codes});
        const auto seen = [&] {
            for (const auto& entry : fs::directory_iterator(scans())) {
                const std::string name = entry.path().filename().string();
                if (or_partial ||
                    (name[0] != '.' && name.find("temp.dat") == std::string::npos)) {
                    return true;
                }
            }
            return false;
        };
        for (int i = 0; i < 4000 && !seen(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return program;
    }
};

struct DriverFault;
void PrintTo(const DriverFault& fault, std::ostream* out);

struct DriverFault {
    const char* name;
    const char* device;  // the simulated device's path
    const char* codes;   // 75 dpi colour A4 from the feeder; file type and multi-page vary
    const char* message;  // the last line starting "Brelvin: ", or "" for none
    std::size_t files;    // whole files left in the save folder
    int pages_in_document;  // pages of the one PDF, -1 when not a PDF job
};

void PrintTo(const DriverFault& fault, std::ostream* out) { *out << fault.device; }

class DriverFaults : public FaultInjection, public testing::WithParamInterface<DriverFault> {};

TEST_P(DriverFaults, EndWithTheirMessageAndKeepTheEarlierPages) {
    const DriverFault& fault = GetParam();
    const RunResult r = Run({"-PUSH_PARAM", fault.device, fault.codes});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string last_message;
    for (const auto& line : Lines(r.err)) {
        if (line.rfind("Brelvin: ", 0) == 0) {
            last_message = line;
        }
    }
    EXPECT_EQ(last_message, fault.message) << r.err;
    const auto files = CheckedFiles();
    EXPECT_EQ(files.size(), fault.files) << r.err;
    if (fault.pages_in_document >= 0 && files.size() == 1 && Installed("qpdf")) {
        const RunResult pages =
            RunProgram("/bin/sh", {"-c", "qpdf --show-npages '" + files[0] + "'"}, {});
        EXPECT_EQ(pages.out, std::to_string(fault.pages_in_document) + "\n");
    }
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"Exit application"})) << r.err;
}

// Line 0 is a page's first line; at 75 dpi an A4 page has 876 lines.
INSTANTIATE_TEST_SUITE_P(
    Table, DriverFaults,
    testing::Values(
        DriverFault{"AtOpen", "sim:pages=3,fail_open=6", "020110", kJam, 0, -1},
        DriverFault{"AtParameters", "sim:pages=3,fail_params=7", "020110", kCoverOpen, 0, -1},
        DriverFault{"FirstLineOfPageOne", "sim:pages=3,fail_read=6@1:0", "020110", kJam, 0, -1},
        DriverFault{"MiddleOfPageTwo", "sim:pages=3,fail_read=6@2:400", "020110", kJam, 1, -1},
        DriverFault{"LastLineOfPageThree", "sim:pages=3,fail_read=8@3:875", "020110", kNoPaper,
                    2, -1},
        DriverFault{"PageTwoOfAPdf", "sim:pages=3,fail_read=6@2:10", "020211", kJam, 1, 1},
        DriverFault{"PageThreeOfAnOfd", "sim:pages=3,fail_read=7@3:10", "020411", kCoverOpen,
                    1, -1},
        DriverFault{"CancelledOnTheDevice", "sim:pages=3,fail_read=2@2:10", "020110", "", 1,
                    -1},
        DriverFault{"NoFurtherPageBetweenPages", "sim:pages=5,status=0/3", "020110", "", 2, -1},
        DriverFault{"PngPageTwo", "sim:pages=3,fail_read=6@2:1", "020510", kJam, 1, -1}),
    [](const testing::TestParamInfo<DriverFault>& case_info) {
        return std::string(case_info.param.name);
    });

TEST_F(FaultInjection, SaveFolderRemovedDuringTheJob) {
    auto program = StartAndWaitForFirstFile("sim:pages=3,line_us=2000", "020110");
    fs::remove_all(scans());
    const RunResult r = program->Wait();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {kNoFolder, "Exit application"})) << r.err;
    EXPECT_FALSE(fs::exists(scans()));  // nothing was put back in its place
}

// Killed while a page is being written: its hidden partial file stays until
// the next job in the folder removes it; the pages before are whole.
TEST_F(FaultInjection, KilledWhileWritingAPage) {
    auto program = StartAndWaitForFirstFile("sim:pages=3,line_us=2000", "020110", true);
    program->Signal(SIGKILL);
    program->Wait();
    std::size_t whole = 0;
    for (const auto& entry : fs::directory_iterator(scans())) {
        const std::string name = entry.path().filename().string();
        // A kill between the naming probe's creation and removal leaves the
        // empty probe; the next job removes it with the partial files.
        if (name[0] != '.' && name.find("temp.dat") == std::string::npos) {
            EXPECT_TRUE(IsComplete(entry.path().string())) << name;
            ++whole;
        }
    }
    // A partial file of a process that no longer exists and an empty naming
    // probe, as a kill can leave them.
    const std::string abandoned = scans() + "/.img-1.jpg.part-4194305-0";
    std::ofstream(abandoned) << "half a page";
    const std::string probe = scans() + "/261216120000temp.dat";
    std::ofstream{probe};
    const RunResult r = Run({"-PUSH_PARAM", "sim", "020110"});
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"Exit application"})) << r.err;
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_FALSE(fs::exists(probe));
    EXPECT_EQ(CheckedFiles().size(), whole + 1);
}

// Killed during a multi-page PDF job: no document and nothing half-written
// in the save folder; the pages scanned so far stay in the private
// temporary folder, where they waited for the document.
TEST_F(FaultInjection, KilledDuringAMultiPagePdfKeepsItsPagesInTheTemporaryFolder) {
    auto program = Start({"-PUSH_PARAM", "sim:pages=3,line_us=2000", "020211"});
    ASSERT_TRUE(program->WaitForLine("next page."));
    program->Signal(SIGKILL);
    program->Wait();
    EXPECT_TRUE(CheckedFiles().empty());
    std::size_t pages = 0;
    for (const auto& entry :
         fs::directory_iterator(root_ / ("tmp/brelvin-" + std::to_string(::getuid())))) {
        pages += IsWholeJpeg(entry.path().string()) ? 1 : 0;
    }
    EXPECT_GE(pages, 1u);
}

// A save folder on a small file system of its own that fills up while the
// job runs. Needs the right to mount (root); skipped otherwise. The jobs are
// black and white: the space check before a job asks for about 350 MB for
// an A4 page in black and white (more than 1 GB in colour), so the file
// system passes it and is then filled at once.
class FullDisk : public FaultInjection {
protected:
    void SetUp() override {
        if (::geteuid() != 0 ||
            ::mount("tmpfs", scans().c_str(), "tmpfs", 0, "size=400m") != 0) {
            GTEST_SKIP() << "cannot mount a small file system here";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (mounted_) {
            ::umount2(scans().c_str(), MNT_DETACH);
        }
    }
    // Leaves the file system with no free space.
    void Fill() {
        struct statvfs space {};
        ASSERT_EQ(::statvfs(scans().c_str(), &space), 0);
        const int fd = ::open((scans() + "/.filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const auto free_bytes = static_cast<off_t>(space.f_bavail * space.f_frsize);
        EXPECT_EQ(::posix_fallocate(fd, 0, free_bytes), 0);
        ::close(fd);
    }
    std::vector<std::string> PageFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(scans())) {
            if (entry.path().filename() != ".filler") {
                files.push_back(entry.path().string());
                EXPECT_TRUE(IsComplete(entry.path().string())) << entry.path();
            }
        }
        return files;
    }
    bool mounted_ = false;
};

TEST_F(FullDisk, DuringAPageKeepsEveryPage) {
    auto program = StartAndWaitForFirstFile("sim:pages=3,line_us=2000", "000110");
    Fill();
    const RunResult r = program->Wait();
    const auto lines = Lines(r.err);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(kNotSaved)), 1) << r.err;
    EXPECT_TRUE(ContainsInOrder(lines, {"Exit application"})) << r.err;
    EXPECT_EQ(PageFiles().size(), 1u);
    // The page that did not fit is in the private temporary folder.
    std::string kept;
    for (const auto& line : lines) {
        if (line.rfind("page kept at ", 0) == 0) {
            kept = line.substr(13);
        }
    }
    ASSERT_FALSE(kept.empty()) << r.err;
    EXPECT_TRUE(IsComplete(kept)) << kept;
}

TEST_F(FullDisk, WhileTheDocumentIsWritten) {
    for (const char* codes : {"000211", "000411"}) {
        auto program = Start({"-PUSH_PARAM", "sim:pages=2,line_us=3000", codes});
        if (!program->WaitForLine("next page.")) {
            FAIL() << codes << "\n" << program->Wait().err;
        }
        Fill();
        const RunResult r = program->Wait();
        const auto lines = Lines(r.err);
        EXPECT_TRUE(ContainsInOrder(lines, {kNotSaved})) << codes << "\n" << r.err;
        EXPECT_EQ(testing::PrintToString(PageFiles()), "{}") << codes << "\n" << r.err;
        // Both pages stay as JPEG files where they waited for the document.
        std::size_t kept = 0;
        for (const auto& line : lines) {
            if (line.rfind("page kept at ", 0) == 0 && IsWholeJpeg(line.substr(13))) {
                ++kept;
                fs::remove(line.substr(13));  // else the next job brings them here
            }
        }
        EXPECT_EQ(kept, 2u) << codes << "\n" << r.err;
        fs::remove(scans() + "/.filler");
    }
}

TEST_F(FaultInjection, DuplexNotificationLongAfterThePrompt) {
    const RunResult r = Run({"-PUSH_PARAM", "sim:duplex=1,notify_ms=1500", "020110"});
    EXPECT_TRUE(ContainsInOrder(Lines(r.err), {"ShowManualDuplexDlg()", "End ManualDuplex Dlg",
                                               "page scanned :2", "Exit application"}))
        << r.err;
    EXPECT_EQ(CheckedFiles().size(), 2u);
}

}  // namespace
}  // namespace brelvin::test
