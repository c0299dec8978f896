// The user's side of "scan to computer": finds the configured network
// scanners, subscribes to their ScanAvailableEvent with one destination per
// profile, keeps the subscriptions alive, and turns a device's event into a
// press for the caller to scan.
//
//                 +-----------+   discovery + metadata ok   +------------+
//   configured -->|  looking  |---------------------------->| subscribed |
//                 +-----------+                             +------------+
//                   ^   ^  retry interval                     |  |  |
//                   |   +-------------------------------------+  |  |
//                   |     subscribe fails, Bye                   |  | renew due:
//                   |                                            |  | Renew, or on failure
//                   +--------------------------------------------+  | Unsubscribe + Subscribe
//                     Hello with a new metadata version:            |
//                     Unsubscribe, then look again                  v
//                                                              stopped: Unsubscribe
//
// Renewals are timed on a clock that goes on while the computer sleeps, and
// every subscription is renewed (or made again) at once after it wakes.
//
// Subscriptions are recorded as they change (ReceiverOptions::
// subscriptions_file); one left by a receiver that crashed is ended when the
// next one starts, so the panel never shows a destination twice.
//
// Trust: an event counts only when it reaches the unguessable path of a
// live subscription, from the address of that subscription's device, and
// names a ClientContext registered with it. Nothing in an event chooses an
// address we contact: the press carries the scan service address found
// when subscribing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brelvin::wsd {

struct ReceiverOptions {
    // "auto" (every scanner that answers a multicast probe), "HOST",
    // "HOST:PORT" (a directed probe), or the http(s) URL of a device's
    // metadata.
    std::vector<std::string> scanners;
    std::vector<std::string> profiles;  // destination names, in panel order
    std::string display_prefix;         // "alice on desk": shown before the profile
    std::chrono::seconds expires{3600};
    std::chrono::seconds retry{30};
    // Renewals are at half of Expires, and at least this far apart.
    std::chrono::seconds shortest_renewal{60};
    // How long the computer has slept since it started (the tests give
    // their own); after a sleep every subscription is renewed at once.
    std::function<std::chrono::nanoseconds()> time_asleep;
    std::chrono::milliseconds probe_wait{2000};
    unsigned short hello_port = 3702;  // 0: do not listen for Hello and Bye
    unsigned short event_port = 0;     // the listeners' TCP port; 0: the system chooses
    // Where the live subscriptions are recorded (a file of the user's own in
    // the runtime folder), so that a receiver that starts after a crash ends
    // the ones its predecessor left on the devices; empty: not recorded.
    std::string subscriptions_file;
};

struct Press {
    std::string scanner;     // the device's name, for messages
    std::string device_key;  // one job at a time per key
    std::string profile;
    std::string input_source;  // as the device named it, or empty
    std::string device_path;   // for the driver library (wsd:...)
};

// What the receiver knows of one scanner it is set up to serve, as the
// user's view of it shows it.
struct ScannerStatus {
    std::string spec;     // the configured text that finds it ("auto", an address, a URL)
    std::string name;     // the device's name; empty while none has answered
    std::string address;  // its numeric address; empty while none has answered
    std::string service;  // its scan service in use (what a scan from the computer names)
    bool served = false;  // its panel shows the destinations
    std::vector<std::string> destinations;  // as its panel shows them
    // The last subscription or renewal the device took, and the next
    // renewal due (while served).
    std::optional<std::chrono::system_clock::time_point> last_renewal;
    std::optional<std::chrono::system_clock::time_point> next_renewal;
    // Why it is not served, in words, as the log said it (empty: not known
    // yet, it is still being looked for).
    std::string problem;
};

using PressHandler = std::function<void(const Press&)>;
using LogLine = std::function<void(const std::string&)>;

class NetworkReceiver {
  public:
    // `log` is called from the receiver's and the listener's threads.
    NetworkReceiver(ReceiverOptions options, LogLine log);
    ~NetworkReceiver();
    NetworkReceiver(const NetworkReceiver&) = delete;
    NetworkReceiver& operator=(const NetworkReceiver&) = delete;

    // The first call starts the receiver's own thread, which does what is
    // due (looking for devices, subscribing, renewing) and reads Hello and
    // Bye. Hands the presses that arrived to `on_press`, on the caller's
    // thread, waiting at most `wait` for one: no exchange with a device
    // holds the caller longer.
    void Step(std::chrono::milliseconds wait, const PressHandler& on_press);

    // Stops the receiver's thread, ending the exchange under way, then ends
    // every subscription (the panel's entries go away).
    void UnsubscribeAll();

    // Subscriptions that are live, for tests and status lines.
    std::size_t LiveSubscriptions() const;

    // Every configured scanner as things stand: the devices each spec found
    // (one entry each), or one entry for a spec that found none.
    std::vector<ScannerStatus> Status() const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace brelvin::wsd
