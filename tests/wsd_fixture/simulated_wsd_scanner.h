// A network scanner for the tests, speaking WSD on a loopback address:
// directed WS-Discovery probes, the device's metadata, GetScannerElements,
// eventing (Subscribe, Renew, Unsubscribe, with the panel's list of
// destinations), ScanAvailableEvent when a test presses a destination, and
// CreateScanJob / RetrieveImage with MTOM pages (JPEG or DIB, platen,
// feeder, two-sided feeder). It can restart (forgetting its subscriptions),
// answer with the reference's faults, and vanish in the middle of a job.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brelvin::test {

struct WsdScannerOptions {
    std::string address = "127.0.0.2";
    std::string format = "jfif";  // or "dib"
    // The scan schema's namespace the device writes (real devices use
    // 2006/08; the reference's examples 2006/01).
    std::string scan_namespace = "http://schemas.microsoft.com/windows/2006/08/wdp/scan";
    std::chrono::seconds expires{3600};
    bool sends_input_source = true;
    std::string friendly_name = "Office MFP";
    // HTTP status of faults (some devices answer faults with 200).
    unsigned fault_status = 400;
    // Discovery on WS-Discovery's multicast group and port (in a network
    // namespace of the test's own), instead of a port of its own.
    bool multicast_discovery = false;
    // A restart changes AppSequence's InstanceId but not MetadataVersion
    // (devices that keep their metadata across a reboot).
    bool restart_keeps_metadata_version = false;

    // What its sources list; a ticket asking for anything else is refused
    // (ClientErrorInvalidArgs), as real devices refuse it.
    std::vector<int> resolutions = {75, 150, 300, 600};
    std::vector<std::string> colors = {"BlackAndWhite1", "Grayscale8", "RGB24"};
    // Largest region, 1/1000 inch (A3 by default); a larger one is refused.
    int max_width = 11693;
    int max_height = 16535;
    // Its sizes given width for height (Kyocera ECOSYS M2040dn).
    bool sizes_swapped = false;
    // ADFSupportsDuplex false, with an ADFBack described: it does scan both
    // sides (Brother MFC-9340CDW).
    bool duplex_only_by_adf_back = false;
    // An empty feeder said as ServerErrorNotAcceptingJobs while Idle (Canon
    // MF410 series) or as ClientErrorJobIdNotFound (RICOH Aficio MP 201,
    // which also ends every stack so) instead of
    // ClientErrorNoImagesAvailable; empty: the latter.
    std::string empty_feeder_fault;
    // The pages after a job's first come this long, in percent of the
    // ticket's length (devices that find each sheet's length).
    int later_page_length_percent = 100;
    // MTOM boundaries without the CRLF before them (Xerox WorkCentre 3025).
    bool no_crlf_before_boundaries = false;
    // WSD scanning turned off in its web settings: discovery and metadata
    // answer, but no scan service is hosted.
    bool scan_service_off = false;
    // Subscriptions it keeps at most; one more is refused
    // (wse:EventSourceUnableToProcess), as a full list of destinations is.
    int subscriber_limit = 64;
    // It answers a Probe only over HTTP, at WS-Discovery's stable endpoint
    // on its HTTP port; DiscoverySpec() then names that port.
    bool http_probe_only = false;
    // Its metadata and scan service each listed first at an address that
    // does not answer (a second network interface), then at the real one.
    bool unreachable_first_address = false;
    // Expires given as the dateTime the subscription ends, not a duration.
    bool expires_as_date = false;
    // The SubscriptionManager address its SubscribeResponse names; empty:
    // its scan service. Another host's address stands for a device that
    // names somebody else (a receiver must still renew at the device).
    std::string manager_address;
    // Requests are refused (HTTP 400) unless they carry the request headers
    // Windows sends: a User-Agent, Cache-Control: no-cache, and a
    // Content-Type without a charset.
    bool windows_headers_only = false;
    // Pictures of each job (from 0) that are separator sheets: white all
    // over, or white with a QR code of the text given (drawn by ZXing-cpp's
    // writer), as printed separator sheets are.
    std::vector<int> blank_pictures;
    std::map<int, std::string> coded_pictures;
    // Pictures that are sheets of printed lines (tests/support/
    // printed_lines.h), lying turned this far clockwise on the glass.
    std::vector<int> printed_pictures;
    double printed_skew_degrees = 0;
    // Each picture is sent this much later, as a device scans it (so that
    // a job lasts long enough to be looked at).
    std::chrono::milliseconds picture_delay{0};
    // How its JPEG pictures are written: progressive; with an Exif header
    // in place of JFIF's, whose orientation tag says this (1-8; 0: JFIF,
    // as libjpeg writes it, with no resolution); cut short by a third, as
    // the HP LaserJet MFP M130fw's firmware once sent its pictures.
    bool progressive_pictures = false;
    int exif_orientation = 0;
    bool truncated_pictures = false;
};

// What a Hello or Bye says; zero and empty fields take the device's own.
struct Announcement {
    std::string xaddrs;
    unsigned long metadata_version = 0;
    unsigned long long instance_id = 0;
    unsigned long long message_number = 0;  // 0: its next one
};

// What CreateScanJob asked for.
struct SeenTicket {
    std::string scan_identifier;
    std::string destination_token;
    std::string format;
    std::string input_source;
    std::string color;
    int resolution = 0;
    int width = 0;
    int height = 0;
};

// Posts `message` to `url` from `source` (a loopback address), as a device
// there would: the HTTP status, or 0 when nothing answered.
long PostFrom(const std::string& source, const std::string& url, const std::string& message);

class SimulatedWsdScanner {
  public:
    explicit SimulatedWsdScanner(WsdScannerOptions options = {});
    ~SimulatedWsdScanner();
    SimulatedWsdScanner(const SimulatedWsdScanner&) = delete;
    SimulatedWsdScanner& operator=(const SimulatedWsdScanner&) = delete;

    // "ADDRESS:PORT" of its discovery socket: what --network-scanner takes.
    std::string DiscoverySpec() const;
    std::string MetadataUrl() const;
    std::string ServiceUrl() const;

    // The destinations on its panel, as the subscriptions named them (a
    // name twice means two live subscriptions carry it).
    std::vector<std::string> PanelEntries() const;
    // Waits until the panel shows exactly `names` (in any order).
    bool WaitForPanel(const std::vector<std::string>& names,
                      std::chrono::seconds timeout = std::chrono::seconds(30)) const;

    // The user chooses `display_name` on the panel, puts `sheets` sheets in
    // `input_source` (Platen, ADF, ADFDuplex) and presses Start: the event
    // goes to the subscriber. False when the panel has no such entry or the
    // post failed.
    bool Press(const std::string& display_name, const std::string& input_source, int sheets);
    // Ends every subscription as a device that shuts its eventing down
    // does: SubscriptionEnd to each one's EndTo. False when a post failed.
    bool EndSubscriptions();
    // Sheets a job started from the computer finds in the feeder.
    void LoadSheets(int sheets);

    // Forgets every subscription and job and comes back with a new
    // InstanceId and metadata version; with `hello_port`, announces itself
    // there (unicast Hello to 127.0.0.1, or to the multicast group with
    // multicast discovery).
    void Restart(std::optional<unsigned short> hello_port = std::nullopt);
    // A "Hello" or "Bye" as the device would send it now, for tests that
    // replay or forge one; and a message sent to `port` as Restart sends its
    // Hello, from the device's address or from `from` (another address).
    std::string AnnouncementText(const std::string& kind, const Announcement& fields = {}) const;
    void Announce(const std::string& message, unsigned short port,
                  const std::string& from = "") const;
    // The next request whose action ends in `action` is answered with the
    // fault `subcode` instead.
    void FailNext(const std::string& action, const std::string& subcode);
    // The ScannerStateReason its status reports ("None" when empty).
    void SetStateReason(const std::string& reason);
    // The ScannerState its status reports (Idle at first).
    void SetState(const std::string& state);
    // The next `refusals` CreateScanJob are refused with
    // ServerErrorNotAcceptingJobs while its status says `reason`
    // (Calibrating, LampWarming); then it takes jobs again.
    void GetReadyFor(int refusals, const std::string& reason);
    // After `images` pages of the next job, it stops answering anything.
    void VanishAfterImages(int images);

    // The address events of a live subscription go to.
    std::optional<std::string> NotifyTo() const;
    std::vector<SeenTicket> Tickets() const;
    // The pictures it sent, in order, each as its bytes.
    std::vector<std::string> SentPictures() const;
    // When the last CreateScanJob arrived and its first picture was sent.
    struct JobTimes {
        std::chrono::steady_clock::time_point created;
        std::chrono::steady_clock::time_point first_image_sent;
    };
    JobTimes LastJobTimes() const;
    int Count(const std::string& what)
        const;  // "Subscribe", "Renew", "Unsubscribe", "CancelJob", "images"

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace brelvin::test
