// The receiver against the simulated WSD scanner in one process: its
// listener's threads and the caller's meet at the presses and the
// subscriptions (also run under ThreadSanitizer, label "threads").
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "simulated_wsd_scanner.h"
#include "wsd/device_path.h"
#include "wsd/network_receiver.h"

namespace brelvin::wsd {
namespace {

using namespace std::chrono_literals;
using test::SimulatedWsdScanner;

// Describes a receiver that knows just this scanner and offers two profiles. The scanner's panel
// shows each as the prefix, a colon and the name, such as "u on h: A".
ReceiverOptions Options(const SimulatedWsdScanner& scanner) {
    ReceiverOptions options;
    options.scanners = {scanner.DiscoverySpec()};
    options.profiles = {"A", "B"};
    options.display_prefix = "u on h";
    options.hello_port = 0;
    options.retry = 1s;
    options.probe_wait = 500ms;
    return options;
}

// Steps the receiver until `done` or about ten seconds.
template <typename Done>
bool StepUntil(NetworkReceiver& receiver, std::vector<Press>* presses, Done done) {
    // Up to 200 steps of 50 ms make the ten seconds. The condition is tested before each step, so
    // nothing is stepped when it already holds, and once more after the last one.
    for (int i = 0; i < 200 && !done(); ++i) {
        receiver.Step(50ms, [&](const Press& press) { presses->push_back(press); });
    }
    return done();
}

TEST(NetworkReceiver, APressCarriesTheSubscribedServiceAndTheDevicesToken) {
    SimulatedWsdScanner scanner;
    NetworkReceiver receiver(Options(scanner), [](const std::string&) {});
    std::vector<Press> presses;
    // One subscription covers both profiles: a count of 1 goes with two panel entries.
    ASSERT_TRUE(StepUntil(receiver, &presses, [&] { return receiver.LiveSubscriptions() == 1; }));
    EXPECT_EQ(scanner.PanelEntries(), (std::vector<std::string>{"u on h: A", "u on h: B"}));

    // Presses from another thread while the receiver steps.
    std::atomic<int> posted{0};
    // Both presses come from one thread, B before A, which is why the checks below can expect them
    // in that order.
    std::thread panel([&] {
        posted += scanner.Press("u on h: B", "ADF", 2) ? 1 : 0;
        posted += scanner.Press("u on h: A", "", 1) ? 1 : 0;
    });
    ASSERT_TRUE(StepUntil(receiver, &presses, [&] { return presses.size() == 2; }));
    // `posted` is final only after the join; the presses may have reached the receiver before the
    // panel thread has added its last result.
    panel.join();
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(presses[0].profile, "B");
    EXPECT_EQ(presses[0].input_source, "ADF");
    EXPECT_EQ(presses[0].scanner, "Office MFP");
    EXPECT_EQ(presses[1].profile, "A");
    // The path is parsed back to show that it carries the service address, the scan identifier and
    // the destination token through the text form.
    const auto path = ParseDevicePath(presses[0].device_path);
    ASSERT_TRUE(path) << presses[0].device_path;
    EXPECT_EQ(path->service, scanner.ServiceUrl());
    EXPECT_FALSE(path->scan_identifier.empty());
    EXPECT_FALSE(path->destination_token.empty());

    // Unsubscribing must take the entries off the scanner's panel, not just end the receiver's own
    // record of them.
    receiver.UnsubscribeAll();
    EXPECT_TRUE(scanner.PanelEntries().empty());
}

TEST(NetworkReceiver, RenewsBeforeExpiryAndSubscribesAgainAfterARestart) {
    test::WsdScannerOptions device;
    // A short lifetime makes renewals fall due within the ten seconds that StepUntil() allows.
    device.expires = 2s;
    SimulatedWsdScanner scanner(device);
    std::vector<std::string> lines;
    std::mutex lines_mutex;
    NetworkReceiver receiver(Options(scanner), [&](const std::string& line) {
        std::lock_guard lock(lines_mutex);
        lines.push_back(line);
    });
    std::vector<Press> presses;
    ASSERT_TRUE(StepUntil(receiver, &presses, [&] { return scanner.Count("Renew") >= 2; }));
    // After two renewals there are still two entries: a renewal must extend the subscription and
    // not add a second set.
    EXPECT_EQ(scanner.PanelEntries().size(), 2u);
    scanner.Restart();
    ASSERT_TRUE(StepUntil(receiver, &presses, [&] { return scanner.Count("Subscribe") >= 2; }));
    // Waited for separately, since a counted Subscribe request need not show on the panel yet.
    ASSERT_TRUE(StepUntil(receiver, &presses, [&] { return scanner.PanelEntries().size() == 2; }));
    EXPECT_EQ(scanner.PanelEntries(), (std::vector<std::string>{"u on h: A", "u on h: B"}));
}

TEST(NetworkReceiver, ADeviceThatIsNotThereIsLookedForAgain) {
    // The temporary scanner is gone after this statement; its address is replaced on the next
    // line, and the other settings are kept.
    auto options = Options(SimulatedWsdScanner());
    options.scanners = {"127.0.0.2:9"};  // nobody answers there
    std::vector<std::string> lines;
    NetworkReceiver receiver(options, [&](const std::string& line) { lines.push_back(line); });
    std::vector<Press> presses;
    // The expected outcome is that nothing subscribes, so there is no event to wait for. Thirty
    // steps of 50 ms give about 1.5 seconds, as long as the 500 ms probe wait and the 1 s retry
    // together.
    for (int i = 0; i < 30; ++i) {
        receiver.Step(50ms, [&](const Press& press) { presses.push_back(press); });
    }
    EXPECT_EQ(receiver.LiveSubscriptions(), 0u);
    // Stops the test here when nothing was logged, as lines[0] must not be read from an empty
    // list.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("no network scanner answered"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace brelvin::wsd
