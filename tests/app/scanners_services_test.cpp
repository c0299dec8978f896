// The scanners window's devices: those that answered, set up when a spec
// names their address or "auto" is set up, then the specs set up that
// named none of them.
#include <gtest/gtest.h>

#include "app/scanners_services.h"

namespace brelvin {
namespace {

TEST(ScannersServices, AnsweredDevicesThenSpecsThatNamedNone) {
    const std::vector<NetworkDevice> answered = {
        {"192.0.2.7", "http://192.0.2.7/scan", "Lobby", "ACME 5"},
        {"192.0.2.8", "http://192.0.2.8/scan", "Office", "ACME 2"}};
    auto listed = ListNetworkScanners({"192.0.2.8", "192.0.2.9"}, answered);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].spec, "192.0.2.7");
    EXPECT_TRUE(listed[0].answered);
    EXPECT_FALSE(listed[0].set_up);
    EXPECT_EQ(listed[1].name, "Office");
    EXPECT_TRUE(listed[1].set_up);
    EXPECT_EQ(listed[2].spec, "192.0.2.9");
    EXPECT_FALSE(listed[2].answered);
    EXPECT_TRUE(listed[2].set_up);

    listed = ListNetworkScanners({"auto"}, answered);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_TRUE(listed[0].set_up && listed[1].set_up);  // "auto" serves every one that answers
    EXPECT_EQ(listed[2].spec, "auto");
    EXPECT_EQ(listed[2].address, "");

    EXPECT_TRUE(ListNetworkScanners({}, {}).empty());
}

TEST(ScannersServices, TheStateFileNamesItsProcess) {
    EXPECT_EQ(ReceiverPid("{\"pid\": 4321, \"started\": \"x\"}"), 4321);
    EXPECT_EQ(ReceiverPid("{\"pid\": -4}"), 0);
    EXPECT_EQ(ReceiverPid("{}"), 0);
    EXPECT_EQ(ReceiverPid(""), 0);
}

}  // namespace
}  // namespace brelvin
