// Handing the saved files on: into a consume folder that a watcher reads
// (no event there may name a file that is not whole), and to a program that
// gets the paths as arguments with no shell between.
#include "output/hand_off.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "test_support.h"

namespace brelvin::test {
namespace {

namespace fs = std::filesystem;

// The names of `folder`'s inotify events that say a file is ready to read
// (written and closed, or moved in), with the file's size at that moment.
class ConsumeWatcher {
  public:
    explicit ConsumeWatcher(const std::string& folder) : folder_(folder) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    }
    ~ConsumeWatcher() { close(fd_); }
    ConsumeWatcher(const ConsumeWatcher&) = delete;
    ConsumeWatcher& operator=(const ConsumeWatcher&) = delete;

    // name -> size when the event for it was read (visible names only).
    std::map<std::string, std::uintmax_t> Ready() {
        alignas(inotify_event) char buffer[1 << 16];
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                const std::string name = event->len > 0 ? event->name : "";
                if (!name.empty() && name[0] != '.' &&
                    (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE))) {
                    // The first look counts: what a watcher would have read.
                    std::error_code error;
                    ready_.try_emplace(name, fs::file_size(folder_ + "/" + name, error));
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return ready_;
    }

  private:
    std::string folder_;
    int fd_ = -1;
    std::map<std::string, std::uintmax_t> ready_;
};

TEST(HandOff, AConsumeFolderSeesOnlyWholeFilesAndNothingIsReplaced) {
    TempDir home;
    const std::string saved = home / "Invoices";
    const std::string consume = home / "consume";
    MakeDirs(saved);
    MakeDirs(consume);
    const std::string big(3 << 20, 'x');
    WriteFile(saved + "/letter.pdf", big);
    WriteFile(saved + "/second.pdf", "second");
    WriteFile(consume + "/second.pdf", "someone else's");
    // Beside the saved folder (a link), and on another file system when
    // there is one that we may write (a copy).
    std::vector<std::string> folders{consume};
    struct stat here {
    }, shm{};
    const std::string other = "/dev/shm/brelvin-consume-" + std::to_string(getpid());
    if (stat("/dev/shm", &shm) == 0 && stat(consume.c_str(), &here) == 0 &&
        shm.st_dev != here.st_dev && mkdir(other.c_str(), 0700) == 0) {
        folders.push_back(other);
        WriteFile(other + "/second.pdf", "someone else's");
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        ConsumeWatcher watcher(folder);
        // The watcher looks at each file the moment its event comes, as a
        // document manager would, while the hand-off runs.
        std::atomic<bool> done{false};
        std::map<std::string, std::uintmax_t> ready;
        std::thread watching([&] {
            while (!done) {
                ready = watcher.Ready();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ready = watcher.Ready();
        });
        const HandOffOutcome outcome =
            HandOff("consume:" + folder, {saved + "/letter.pdf", saved + "/second.pdf"});
        done = true;
        watching.join();
        ASSERT_TRUE(outcome.ok) << outcome.message;
        EXPECT_EQ(outcome.handed,
                  (std::vector<std::string>{folder + "/letter.pdf", folder + "/second-2.pdf"}));
        EXPECT_EQ(ready.count("second.pdf"), 0u);  // the other file was left alone
        ASSERT_EQ(ready.count("letter.pdf"), 1u);
        EXPECT_EQ(ready.at("letter.pdf"), big.size());
        EXPECT_EQ(ready.at("second-2.pdf"), 6u);
        EXPECT_EQ(ReadFile(folder + "/second.pdf"), "someone else's");
        EXPECT_EQ(ReadFile(folder + "/letter.pdf"), big);
        // Nothing hidden is left, and the saved files stay.
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        }
        EXPECT_TRUE(fs::exists(saved + "/letter.pdf"));
    }
    fs::remove_all(other);
}

// A consume folder shared with others (a document manager's, sticky like
// /tmp): a neighbour who plants a file at the name and a link at the
// hidden name we would take moves nothing of ours and loses nothing.
TEST(HandOff, ANeighbourInASharedConsumeFolderGetsNothingReplacedOrFollowed) {
    if (!CanActAsOthers()) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    TempDir home;
    const std::string consume = home / "consume";
    MakeDirs(consume);
    ASSERT_EQ(chmod(home.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(consume.c_str(), 01777), 0);
    WriteFile(home / "letter.pdf", "ours");
    WriteFile(home / "victim", "keep me");
    const Account neighbour{kNeighbourUid, kNeighbourUid, {}};
    const std::string planted_link =
        consume + "/.brelvin-" + std::to_string(getpid()) + "-0-letter.pdf.part";
    ASSERT_EQ(RunAs(neighbour,
                    [&] {
                        WriteFile(consume + "/letter.pdf", "theirs");
                        return symlink((home / "victim").c_str(), planted_link.c_str());
                    }),
              0);
    const HandOffOutcome outcome = HandOff("consume:" + consume, {home / "letter.pdf"});
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(outcome.handed, std::vector<std::string>{consume + "/letter-2.pdf"});
    EXPECT_EQ(ReadFile(consume + "/letter-2.pdf"), "ours");
    EXPECT_EQ(ReadFile(consume + "/letter.pdf"), "theirs");
    EXPECT_EQ(ReadFile(home / "victim"), "keep me");
    struct stat link {};
    ASSERT_EQ(lstat(planted_link.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(link.st_uid, kNeighbourUid);
}

TEST(HandOff, AConsumeFolderThatIsGoneLosesNothingAndSaysSo) {
    TempDir home;
    WriteFile(home / "page.jpg", "jpeg");
    const HandOffOutcome outcome = HandOff("consume:" + (home / "gone"), {home / "page.jpg"});
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("No such file or directory"), std::string::npos)
        << outcome.message;
    EXPECT_NE(outcome.message.find(home / "page.jpg"), std::string::npos) << outcome.message;
    EXPECT_EQ(ReadFile(home / "page.jpg"), "jpeg");
}

TEST(HandOff, AProgramGetsThePathsAsTheyAreAndItsFailureIsSaid) {
    TempDir home;
    const std::string record = home / "args.txt";
    const std::string program = home / "record.sh";
    WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                           "'\n[ -z \"$FAIL\" ] || { echo 'no room' >&2; exit 3; }\n");
    chmod(program.c_str(), 0700);
    // Paths a shell would take apart or run.
    const std::vector<std::string> files{home / "a b.pdf", home / "$(touch pwned).pdf",
                                         home / "c;d'.pdf"};
    HandOffOutcome outcome = HandOff("run:" + program, files);
    EXPECT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(Lines(ReadFile(record)), files);
    EXPECT_FALSE(fs::exists(home / "pwned"));

    ScopedEnv fail("FAIL", "1");
    outcome = HandOff("run:" + program, files);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("exited with status 3 (no room)"), std::string::npos)
        << outcome.message;
    outcome = HandOff("run:" + (home / "missing"), files);
    EXPECT_FALSE(outcome.ok);
}

}  // namespace
}  // namespace brelvin::test
