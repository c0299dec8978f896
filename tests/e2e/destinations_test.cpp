// A set of push codes that finishes the job: its own folder and names, and
// the files handed on, through the package as a press or -PUSH_PARAM runs
// it. A user who sets nothing keeps the img-… names in the settings' folder.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "desktop_fixture.h"
#include "e2e_fixture.h"
#include "independent_readers.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class Destinations : public E2eFixture {
  protected:
    Destinations() {
        MakeDirs(scans());
        WriteSettings(0, 0, scans());
    }
    void Set(std::vector<std::string> args) {
        args.insert(args.begin(), "--settings");
        const RunResult r = Run(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
};

TEST_F(Destinations, ACodeSetsFolderNamesAndConsumeFolderTakeItsFiles) {
    const std::string invoices = home() + "/Documents/Invoices";
    const std::string consume = home() + "/paperless/consume";
    MakeDirs(consume);
    Set({"--codes", "010211", "--folder", invoices, "--name", "{destination}{device} {pages}p",
         "--then", "consume:" + consume});
    // A press names its destination and device as a receiver does.
    env_["BRELVIN_DESTINATION"] = "Invoices ";
    env_["BRELVIN_DEVICE_NAME"] = "Office/MFP";
    // Two presses side by side pick the same name at once.
    auto first = Start({"-PUSH_PARAM", "sim:pages=2", "010211"});
    auto second = Start({"-PUSH_PARAM", "sim:pages=2", "010211"});
    for (auto* job : {first.get(), second.get()}) {
        const RunResult r = job->Wait(120);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    // The folder was made when it was chosen; one document's name was taken
    // by the other's and it became "-2".
    EXPECT_EQ(NamesIn(invoices), (std::vector<std::string>{"Invoices Office_MFP 2p-2.pdf",
                                                           "Invoices Office_MFP 2p.pdf"}));
    EXPECT_EQ(NamesIn(consume), NamesIn(invoices));
    for (const std::string& name : NamesIn(consume)) {
        EXPECT_EQ(Problems(JudgePdf(consume + "/" + name, 2, 75)), "") << name;
    }
    EXPECT_TRUE(ScanFiles(".pdf").empty());  // nothing in the settings' folder
    // Other codes keep today's names and folder.
    const RunResult other = Run({"-PUSH_PARAM", "sim:pages=1", "010210"});
    ASSERT_EQ(ScanFiles(".pdf").size(), 1u) << other.err;
    EXPECT_TRUE(fs::path(ScanFiles(".pdf")[0]).filename().string().starts_with("img-"));
}

TEST_F(Destinations, SettingsShowTheNextNameAndRefuseWhatWouldLeaveTheFolder) {
    Set({"--codes", "010211", "--name", "scan {date:%Y} {user}"});
    RunResult r = Run({"--settings"});
    EXPECT_NE(r.out.find("codes 010211: name scan {date:%Y} {user}\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("codes 010211 next name: " + scans() + "/scan 20"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(".pdf\n"), std::string::npos) << r.out;
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refused[] = {
        {{"--codes", "010211", "--name", "../{date}"}, "outside its folder"},
        {{"--codes", "010211", "--name", "{secret}"}, "is not one of"},
        {{"--codes", "010211", "--then", "mail:me"}, "neither consume:DIR nor run:PROGRAM"},
        {{"--codes", "010211", "--then", "consume:"}, "not an absolute path"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--settings");
        r = Run(args);
        EXPECT_EQ(r.exit_code, 1) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Refused changes left the file as it was.
    r = Run({"--settings"});
    EXPECT_NE(r.out.find("codes 010211: name scan {date:%Y} {user}\n"), std::string::npos) << r.out;
    Set({"--codes", "010211", "--name", "default"});
    EXPECT_EQ(Run({"--settings"}).out.find("codes 010211"), std::string::npos);
}

TEST_F(Destinations, AHandOffProgramGetsTheFilesAndItsFailureLosesNothing) {
    const std::string record = home() + "/handed.txt";
    const std::string program = home() + "/hand-off";
    WriteFile(program,
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\nexit ${HAND_OFF_STATUS:-0}\n");
    fs::permissions(program, fs::perms::owner_all);
    Set({"--codes", "010110", "--then", "run:" + program});
    RunResult r = Run({"-PUSH_PARAM", "sim:pages=2", "010110"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Lines(ReadFile(record)), ScanFiles(".jpg"));

    env_["HAND_OFF_STATUS"] = "5";
    r = Run({"-PUSH_PARAM", "sim:pages=1", "010110"});
    EXPECT_EQ(ScanFiles(".jpg").size(), 3u) << r.err;
    EXPECT_NE(r.err.find("exited with status 5; the files are still where they were saved"),
              std::string::npos)
        << r.err;
}

// The pages of a PDF, as poppler counts them.
int PdfPageCount(const std::string& pdf) {
    const std::string count = pdf + ".pages";
    if (Shell("pdfinfo '" + pdf + "' | sed -n 's/^Pages: *//p' > '" + count + "'") != 0) {
        return 0;
    }
    const int pages = std::atoi(ReadFile(count).c_str());
    std::filesystem::remove(count);
    return pages;
}

// The page numbers the simulated device printed on an OFD's pages, in the
// document's order, as the independent checks decode them.
std::vector<int> OfdPageNumbers(const std::string& ofd) {
    std::vector<int> numbers;
    const auto verdicts = JudgeOfd(ofd);
    EXPECT_EQ(Problems(verdicts), "") << ofd;
    for (const auto& verdict : verdicts) {
        if (verdict.reader.starts_with("page ") && verdict.image) {
            numbers.push_back(ReadPageNumber(ToPgm(*verdict.image)));
        }
    }
    return numbers;
}

TEST_F(Destinations, AStackIsSplitAtBlankSheetsIntoDocumentsOfTheirOwn) {
    if (!Installed("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    // PDF from the feeder, and manual two-sided; OFD from the feeder.
    Set({"--codes", "010211", "--split", "blank", "--name", "{pages}p {counter}"});
    Set({"--codes", "010411", "--split", "blank"});
    RunResult r = Run({"-PUSH_PARAM", "sim:pages=6,empty=3", "010211"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("stack split into 2 document(s) at 1 separator page(s)"),
              std::string::npos)
        << r.err;
    ASSERT_EQ(NamesIn(scans()), (std::vector<std::string>{"2p 001.pdf", "3p 001.pdf"}));
    EXPECT_EQ(PdfPageNumbers(scans() + "/2p 001.pdf", 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(PdfPageNumbers(scans() + "/3p 001.pdf", 3), (std::vector<int>{4, 5, 6}));
    for (const std::string& name : NamesIn(scans())) {
        EXPECT_EQ(Problems(JudgePdf(scans() + "/" + name, 1, 75)), "") << name;
    }
    // Both files are listed, as every file of a job is.
    EXPECT_NE(r.out.find(scans() + "/2p 001.pdf\n" + scans() + "/3p 001.pdf"), std::string::npos)
        << r.out;

    // Three sheets turned over: fronts 1 2 3, backs 4 5 6 (sheet 3's
    // first). Sheet 2 is blank on both sides (2 and 5); sheet 1's back (6)
    // is blank too, but its front is printed, so it stays: 1 6 | 3 4.
    fs::remove_all(scans());
    MakeDirs(scans());
    r = Run({"-PUSH_PARAM", "sim:duplex=3,notify_ms=50,empty=2/5/6", "010211"});
    ASSERT_EQ(NamesIn(scans()), (std::vector<std::string>{"2p 001.pdf", "2p 002.pdf"})) << r.err;
    EXPECT_EQ(PdfPageNumbers(scans() + "/2p 001.pdf", 2), (std::vector<int>{1, -1}));
    EXPECT_EQ(PdfPageNumbers(scans() + "/2p 002.pdf", 2), (std::vector<int>{3, 4}));

    fs::remove_all(scans());
    MakeDirs(scans());
    r = Run({"-PUSH_PARAM", "sim:pages=4,empty=2", "010411"});
    const auto ofds = ScanFiles(".ofd");
    ASSERT_EQ(ofds.size(), 2u) << r.err;
    std::vector<std::vector<int>> numbers{OfdPageNumbers(ofds[0]), OfdPageNumbers(ofds[1])};
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::vector<int>>{{1}, {3, 4}}));
}

TEST_F(Destinations, ACodedSheetStartsADocumentNamedByItsCode) {
    if (!Installed("pdftoppm")) {
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    }
    Set({"--codes", "010211", "--split", "code", "--name", "scan {code}"});
    // Two letters, each behind a separator sheet with its own code.
    RunResult r =
        Run({"-PUSH_PARAM", "sim:pages=6,coded=1/4,code=Invoice-4711/Receipt.22", "010211"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(NamesIn(scans()),
              (std::vector<std::string>{"scan Invoice-4711.pdf", "scan Receipt.22.pdf"}))
        << r.err;
    EXPECT_EQ(PdfPageNumbers(scans() + "/scan Invoice-4711.pdf", 2), (std::vector<int>{2, 3}));
    EXPECT_EQ(PdfPageNumbers(scans() + "/scan Receipt.22.pdf", 2), (std::vector<int>{5, 6}));

    // With a prefix, only codes that begin with it separate: an invoice's
    // own code stays a page of the document.
    fs::remove_all(scans());
    MakeDirs(scans());
    Set({"--codes", "010211", "--split", "code:PATCH", "--name", "off"});
    r = Run({"-PUSH_PARAM", "sim:pages=5,coded=2/4,code=PAY-1/PATCH-B", "010211"});
    const auto pdfs = ScanFiles(".pdf");
    ASSERT_EQ(pdfs.size(), 2u) << r.err;
    std::vector<std::vector<int>> numbers;
    for (const auto& pdf : pdfs) {
        numbers.push_back(PdfPageNumbers(pdf, PdfPageCount(pdf)));
    }
    std::sort(numbers.begin(), numbers.end());
    // The coded sheet prints no number (-1).
    EXPECT_EQ(numbers, (std::vector<std::vector<int>>{{1, -1, 3}, {5}}));
}

TEST_F(Destinations, APageFedAskewIsSavedStraight) {
    if (!Installed("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const auto skew_of = [](const std::string& file) { return DeskewAngle(file); };
    const std::vector<std::string> job{"-PUSH_PARAM",
                                       "sim:pages=2,picture=letter,askew=1,askew_by=-4", "110110"};
    RunResult r = Run(job);
    ASSERT_EQ(ScanFiles(".jpg").size(), 2u) << r.err;
    std::vector<std::string> before = ScanFiles(".jpg");
    std::sort(before.begin(), before.end());
    EXPECT_NEAR(std::fabs(skew_of(before[0])), 4.0, 0.3);
    EXPECT_LT(std::fabs(skew_of(before[1])), 0.3);

    fs::remove_all(scans());
    MakeDirs(scans());
    Set({"--codes", "110110", "--straighten", "yes"});
    r = Run(job);
    EXPECT_NE(r.err.find("page straightened: 1 by 3.9"), std::string::npos) << r.err;
    // A page that lies straight is left as it came.
    EXPECT_EQ(r.err.find("page straightened: 2"), std::string::npos) << r.err;
    auto after = ScanFiles(".jpg");
    ASSERT_EQ(after.size(), 2u) << r.err;
    std::sort(after.begin(), after.end());
    for (const auto& file : after) {
        EXPECT_LT(std::fabs(skew_of(file)), 0.3) << file;
        EXPECT_EQ(Problems(JudgeImage(file)), "") << file;
    }
}

// The destination the README and docs/destinations.md set up (at 150 dpi
// here, to read faster): Invoices into their own folder, split at blank
// sheets, named by the date and the letter's first line, handed whole to a
// consume folder.
TEST_F(Destinations, TheInvoicesDestinationOfTheDocsFinishesTheWork) {
    const std::string invoices = home() + "/Documents/Invoices";
    const std::string consume = home() + "/paperless/consume";
    MakeDirs(consume);
    Set({"--codes", "110211", "--folder", invoices, "--split", "blank", "--name",
         "{date:%Y-%m-%d} {first-line}", "--ocr", "eng", "--then", "consume:" + consume});
    const RunResult r = Run({"-PUSH_PARAM", "sim:pages=5,picture=letter,empty=3", "110211"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto names = NamesIn(invoices);
    ASSERT_EQ(names.size(), 2u) << r.err;
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    const std::string first = std::string(today) + " Brelvin Scanning Services, 12 Harbour Road";
    EXPECT_EQ(names, (std::vector<std::string>{first + "-2.pdf", first + ".pdf"}));
    EXPECT_EQ(NamesIn(consume), names);
    for (const std::string& name : names) {
        EXPECT_EQ(PdfPageCount(invoices + "/" + name), 2) << name;
        EXPECT_EQ(Problems(JudgePdf(consume + "/" + name, 1, 75)), "") << name;
    }
}

// A scan started at the computer shows its windows and tells the desktop
// nothing, unless the user chose that every scan is noticed; the bus is
// read as the desktop's notification server would see it.
TEST_F(Destinations, AScanStartedHereIsNoticedOnlyWhenChosen) {
    PrivateDesktop desktop(root_ / "desktop");
    ASSERT_TRUE(desktop.Ready());
    ASSERT_TRUE(desktop.StartRecordingNotifications());
    env_["DBUS_SESSION_BUS_ADDRESS"] = desktop.bus_address();
    RunResult r = Run({"-PUSH_PARAM", "sim:pages=2", "010110"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Set({"--notify", "yes"});
    r = Run({"-PUSH_PARAM", "sim:pages=2", "010110"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(WaitFor(
        [&] { return desktop.NotificationRecord().find("member=Notify") != std::string::npos; },
        30s))
        << desktop.NotificationRecord();
    const std::string record = desktop.NotificationRecord();
    EXPECT_NE(record.find("string \"Scan: 2 pages\""), std::string::npos) << record;
    // Once: the first scan said nothing.
    EXPECT_EQ(record.find("member=Notify"), record.rfind("member=Notify")) << record;
}

// Two split stacks side by side into one folder, their documents taking
// one template's names at once: every document is kept, whole, under a name
// of its own.
TEST_F(Destinations, TwoSplitStacksSideBySideKeepEveryDocument) {
    Set({"--codes", "010211", "--split", "blank", "--name", "{pages}p"});
    auto first = Start({"-PUSH_PARAM", "sim:pages=5,empty=3", "010211"});
    auto second = Start({"-PUSH_PARAM", "sim:pages=5,empty=3", "010211"});
    for (auto* job : {first.get(), second.get()}) {
        const RunResult r = job->Wait(120);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(NamesIn(scans()),
              (std::vector<std::string>{"2p-2.pdf", "2p-3.pdf", "2p-4.pdf", "2p.pdf"}));
    for (const std::string& name : NamesIn(scans())) {
        EXPECT_EQ(PdfPageCount(scans() + "/" + name), 2) << name;
        EXPECT_EQ(Problems(JudgePdf(scans() + "/" + name, 2, 75)), "") << name;
    }
}

}  // namespace
}  // namespace brelvin::test
