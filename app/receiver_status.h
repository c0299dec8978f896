// The network scanners' receiver's state, written by the receiver itself
// into a file of the user's own in the runtime folder, for the user's
// view of it (the scanners window, and anyone who looks): each scanner it
// serves or looks for, and the last presses. The file is replaced whole
// whenever the state changes and removed when the receiver stops; one
// left by a receiver that was killed names a process that is gone.
//
// The file is JSON:
//   {"pid": 1234, "started": "2027-01-04T09:40:00Z",
//    "scanners": [{"spec": "...", "name": "...", "address": "...", "device_path": "wsd:...",
//                  "state": "served" | "looking" | "not reachable" | "refused",
//                  "problem": "...", "destinations": ["..."],
//                  "last_renewal": "...", "next_renewal": "..."}],
//    "presses": [{"at": "...", "scanner": "...", "destination": "...",
//                 "state": "waiting" | "scanning" | "scanned" | "failed" | "not scanned",
//                 "pages": 3, "files": ["..."], "message": "..."}]}
// Times are UTC; a field without a value is left out.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "wsd/network_receiver.h"

namespace brelvin {

inline constexpr const char* kReceiverStatusFileName = "brelvin-network-status.json";

struct PressRecord {
    std::chrono::system_clock::time_point at;
    std::string scanner;
    std::string destination;
    std::string state;  // as in the file
    // What its job told (app/press_report.h), once it has ended.
    std::optional<std::size_t> pages = {};
    std::vector<std::string> files = {};
    std::string message = {};
};

// The presses the file keeps, the newest last.
inline constexpr std::size_t kPressesKept = 10;

struct ReceiverStatus {
    long pid = 0;
    std::chrono::system_clock::time_point started;
    std::vector<wsd::ScannerStatus> scanners;
    std::deque<PressRecord> presses;
};

// The scanner's state as the file names it.
std::string ScannerState(const wsd::ScannerStatus& scanner);

std::string ReceiverStatusJson(const ReceiverStatus& status);

}  // namespace brelvin
