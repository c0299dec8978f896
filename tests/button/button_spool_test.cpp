// The hand-over between the daemon's action program and the user's
// receiver, in one process: the action side on a thread of its own.
#include "button/button_spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "test_support.h"

namespace brelvin::button {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ButtonSpool : public testing::Test {
  protected:
    ButtonEvent Press() const { return {"brelvinpanel:panel0", "scan", "", {{"color", "Gray"}}}; }

    std::future<HandoverResult> Submit(std::chrono::milliseconds take_within = 10s) {
        return std::async(std::launch::async, [this, take_within] {
            return SubmitAndWait(dir_.path(), Press(), take_within);
        });
    }

    std::vector<TakenEvent> TakeWithin(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        std::vector<std::string> refused;
        while (std::chrono::steady_clock::now() < end) {
            auto taken = TakeEvents(dir_.path(), ::geteuid(), &refused);
            if (!taken.empty()) {
                return taken;
            }
            std::this_thread::sleep_for(20ms);
        }
        return {};
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    test::TempDir dir_;
};

TEST_F(ButtonSpool, TheActionWaitsUntilTheJobHasEnded) {
    auto handed = Submit();
    auto taken = TakeWithin(10s);
    ASSERT_EQ(taken.size(), 1u);
    ASSERT_TRUE(taken[0].parsed.event) << taken[0].parsed.error;
    EXPECT_EQ(taken[0].parsed.event->panel.at("color"), "Gray");
    EXPECT_EQ(Names(), std::vector<std::string>{taken[0].stem + ".taken"});
    // Taken, and the job runs: the action still waits.
    EXPECT_EQ(handed.wait_for(300ms), std::future_status::timeout);
    FinishEvent(dir_.path(), &taken[0]);
    ASSERT_EQ(handed.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(handed.get().outcome, Handover::kDone);
    EXPECT_TRUE(Names().empty());
}

TEST_F(ButtonSpool, AnEventNobodyTakesIsWithdrawn) {
    const HandoverResult handed = SubmitAndWait(dir_.path(), Press(), 200ms);
    EXPECT_EQ(handed.outcome, Handover::kNotTaken);
    EXPECT_TRUE(Names().empty());
}

TEST_F(ButtonSpool, AReceiverThatDiesDoesNotLeaveTheActionWaiting) {
    auto handed = Submit();
    auto taken = TakeWithin(10s);
    ASSERT_EQ(taken.size(), 1u);
    ::close(taken[0].lock);  // as a killed receiver lets go: the file stays
    ASSERT_EQ(handed.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(handed.get().outcome, Handover::kLost);
    EXPECT_TRUE(Names().empty());
}

TEST_F(ButtonSpool, TwoPressesAreTwoEventsInTheirOrder) {
    auto first = Submit();
    std::this_thread::sleep_for(5ms);
    auto second = Submit();
    std::vector<TakenEvent> taken;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (taken.size() < 2 && std::chrono::steady_clock::now() < end) {
        for (auto& event : TakeWithin(1s)) {
            taken.push_back(std::move(event));
        }
    }
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_NE(taken[0].stem, taken[1].stem);
    for (auto& event : taken) {
        FinishEvent(dir_.path(), &event);
    }
    EXPECT_EQ(first.get().outcome, Handover::kDone);
    EXPECT_EQ(second.get().outcome, Handover::kDone);
}

TEST_F(ButtonSpool, FilesTheDaemonDidNotWriteAreRefused) {
    const std::string dir = dir_.path();
    test::WriteFile(dir + "/1-1.event", "device=sim\naction=scan\n");  // ours: taken
    fs::create_symlink("/etc/passwd", dir + "/2-2.event");
    fs::create_directory(dir + "/3-3.event");
    test::WriteFile(dir + "/4-4.event", std::string(5000, 'x'));
    test::WriteFile(dir + "/..event", "device=sim\naction=scan\n");
    test::WriteFile(dir + "/5-5.part", "device=sim\naction=scan\n");  // not finished: left
    std::vector<std::string> refused;
    // Someone else's file, when the test may make one.
    if (::geteuid() == 0) {
        test::WriteFile(dir + "/6-6.event", "device=sim\naction=scan\n");
        ASSERT_EQ(::chown((dir + "/6-6.event").c_str(), 65534, 65534), 0);
    }
    auto taken = TakeEvents(dir, ::geteuid() == 0 ? 1 : ::geteuid(), &refused);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].stem, "1-1");  // root wrote it: trusted
    EXPECT_EQ(refused.size(), ::geteuid() == 0 ? 5u : 4u);
    FinishEvent(dir, &taken[0]);
    EXPECT_EQ(Names(), std::vector<std::string>{"5-5.part"});
    EXPECT_TRUE(fs::exists("/etc/passwd"));
}

}  // namespace
}  // namespace brelvin::button
