// A set of push codes that finishes the job: its own folder and names, and
// the files handed on, through the package as a press or -PUSH_PARAM runs
// it. A user who sets nothing keeps the img-… names in the settings' folder.
#include <filesystem>

#include "e2e_fixture.h"
#include "independent_readers.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace brelvin::test
