// The receiver's state file: a device names itself, so its name is
// outside input, and the file stays one JSON document whatever it says.
#include <gtest/gtest.h>

#include "app/receiver_status.h"

namespace brelvin {
namespace {

TEST(ReceiverStatus, ADevicesOwnWordsStayInsideTheirStrings) {
    ReceiverStatus status;
    status.pid = 42;
    status.started = std::chrono::system_clock::from_time_t(1798963200);  // 2027-01-03 08:00 UTC
    wsd::ScannerStatus served;
    served.spec = "auto";
    served.name = "Lobby \"MFP\"\\\n\x01";
    served.address = "192.0.2.7";
    served.served = true;
    served.destinations = {"ann on desk: PDF"};
    served.next_renewal = status.started + std::chrono::minutes(30);
    wsd::ScannerStatus silent;
    silent.spec = "192.0.2.9";
    silent.problem = "192.0.2.9: no network scanner answered";
    wsd::ScannerStatus refused = silent;
    refused.name = "Office";
    status.scanners = {served, silent, refused};
    status.presses.push_back({status.started, "Lobby", "PDF", "scanned"});

    const std::string json = ReceiverStatusJson(status);
    EXPECT_NE(json.find(R"("name": "Lobby \"MFP\"\\\u000a\u0001")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("started": "2027-01-03T08:00:00Z")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("next_renewal": "2027-01-03T08:30:00Z")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("state": "served")"), std::string::npos);
    EXPECT_NE(json.find(R"("spec": "192.0.2.9", "state": "not reachable")"), std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("name": "Office", "state": "refused")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"({"at": "2027-01-03T08:00:00Z", "scanner": "Lobby", )"
                        R"("destination": "PDF", "state": "scanned"})"),
              std::string::npos)
        << json;
    // No raw control character anywhere but the layout's line breaks.
    for (const char c : json) {
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20);
    }
    EXPECT_EQ(ScannerState(wsd::ScannerStatus{}), "looking");
}

}  // namespace
}  // namespace brelvin
