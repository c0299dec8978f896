#include "simulated_wsd_scanner.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

#include "../support/printed_lines.h"
#include "test_jpeg.h"
#include "wsd/device_client.h"
#include "wsd/event_listener.h"
#include "wsd/eventing.h"
#include "wsd/scan_service.h"
#include "wsd/soap.h"
#include "wsd/xml.h"

namespace brelvin::test {
namespace {

using Clock = std::chrono::steady_clock;
using wsd::Ns;
using wsd::XmlElement;

struct Destination {
    std::string name;
    std::string context;
    std::string token;
};

struct Sub {
    std::string id;
    std::string notify_to;
    std::string end_to;
    std::string identifier;
    Clock::time_point expires_at;
    std::vector<Destination> destinations;
};

struct Pending {
    std::string token;
    std::string input_source;
    int sheets = 0;
};

struct Job {
    std::string token;
    int images = 0;
    int served = 0;
    SeenTicket ticket;
};

// The page colours, one per picture of a job in order.
constexpr unsigned char kColours[][3] = {{200, 30, 30},  {30, 160, 40},  {40, 60, 200},
                                         {220, 200, 40}, {150, 40, 160}, {40, 180, 190}};

// An Exif APP1 segment (big-endian TIFF) of one tag, Orientation.
std::string ExifWithOrientation(int orientation) {
    std::string tiff = std::string("MM\0*\0\0\0\x08", 8);
    tiff += std::string("\0\x01", 2);                    // one entry
    tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8);  // 0x0112 SHORT x 1
    tiff.push_back('\0');
    tiff.push_back(static_cast<char>(orientation));
    tiff += std::string("\0\0", 2);
    tiff += std::string("\0\0\0\0", 4);  // no next directory
    return std::string("Exif\0\0", 6) + tiff;
}

std::string Jpeg(int width, int height, int channels, const std::vector<unsigned char>& pixels,
                 const WsdScannerOptions& options) {
    TestJpeg picture;
    picture.width = width;
    picture.height = height;
    picture.components = channels;
    picture.space = channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    picture.quality = 90;
    picture.progressive = options.progressive_pictures;
    picture.jfif = options.exif_orientation == 0;
    if (options.exif_orientation != 0) {
        picture.markers = [&options](j_compress_ptr info) {
            const std::string exif = ExifWithOrientation(options.exif_orientation);
            jpeg_write_marker(info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                              static_cast<unsigned>(exif.size()));
        };
    }
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    picture.fill = [&pixels, stride](int y, unsigned char* row) {
        std::memcpy(row, pixels.data() + static_cast<std::size_t>(y) * stride, stride);
    };
    std::string bytes = EncodeTestJpeg(picture);
    if (options.truncated_pictures) {
        bytes.resize(bytes.size() * 2 / 3);
    }
    return bytes;
}

void Put32(std::string* b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}
void Put16(std::string* b, std::uint16_t v) {
    b->push_back(static_cast<char>(v & 0xFF));
    b->push_back(static_cast<char>(v >> 8));
}

// A bottom-up 24-bit DIB with its file header, as devices send "dib".
std::string Dib(int width, int height, int channels, const std::vector<unsigned char>& pixels) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    std::string b = "BM";
    Put32(&b, 54 + stride * static_cast<std::uint32_t>(height));
    Put32(&b, 0);
    Put32(&b, 54);
    Put32(&b, 40);
    Put32(&b, static_cast<std::uint32_t>(width));
    Put32(&b, static_cast<std::uint32_t>(height));
    Put16(&b, 1);
    Put16(&b, 24);
    for (int i = 0; i < 6; ++i) {
        Put32(&b, 0);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(x)) *
                                   static_cast<std::size_t>(channels);
            const unsigned char r = pixels[at];
            const unsigned char g = channels == 3 ? pixels[at + 1] : r;
            const unsigned char bl = channels == 3 ? pixels[at + 2] : r;
            row.push_back(static_cast<char>(bl));
            row.push_back(static_cast<char>(g));
            row.push_back(static_cast<char>(r));
        }
        row.resize(stride, '\0');
        b += row;
    }
    return b;
}

// Picture `index` of a job: its colour all over, a black square at the top
// left (so a page turned upside down shows); or a separator sheet.
std::string Picture(const SeenTicket& ticket, int index, const WsdScannerOptions& options) {
    const int later_length_percent = options.later_page_length_percent;
    const bool blank = std::find(options.blank_pictures.begin(), options.blank_pictures.end(),
                                 index) != options.blank_pictures.end();
    const auto coded = options.coded_pictures.find(index);
    ZXing::BitMatrix code;
    if (coded != options.coded_pictures.end()) {
        code = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                   .setMargin(0)
                   .encode(coded->second, 0, 0);
    }
    const bool separator = blank || code.width() > 0;
    std::optional<PrintedSheet> printed;
    if (std::find(options.printed_pictures.begin(), options.printed_pictures.end(), index) !=
        options.printed_pictures.end()) {
        printed = PrintedSheet{ticket.width * 0.0254, ticket.height * 0.0254,
                               options.printed_skew_degrees};
    }
    const double mm = 25.4 / ticket.resolution;
    const int width = std::max(8, ticket.width * ticket.resolution / 1000);
    const int length_percent = index > 0 ? later_length_percent : 100;
    const int height = std::max(8, ticket.height * ticket.resolution / 1000 * length_percent / 100);
    const int channels = ticket.color == "RGB24" ? 3 : 1;
    const unsigned char* colour = kColours[index % 6];
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height) *
                                      static_cast<std::size_t>(channels));
    const int square = std::max(2, width / 8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool mark = x < square && y < square;
            unsigned char* p =
                pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(x)) *
                                    static_cast<std::size_t>(channels);
            if (printed) {
                const bool ink = printed->InkAt(x * mm, y * mm);
                std::memset(p, ink ? 20 : 250, static_cast<std::size_t>(channels));
            } else if (separator) {
                // The code 40 mm square, 20 mm from the top left.
                const int side = 40 * ticket.resolution * 10 / 254;
                const int at = 20 * ticket.resolution * 10 / 254;
                const bool ink =
                    code.width() > 0 && x >= at && y >= at && x < at + side && y < at + side &&
                    code.get((x - at) * code.width() / side, (y - at) * code.height() / side);
                std::memset(p, ink ? 10 : 255, static_cast<std::size_t>(channels));
            } else if (channels == 3) {
                for (int c = 0; c < 3; ++c) {
                    p[c] = mark ? 0 : colour[c];
                }
            } else {
                p[0] = mark ? 0
                            : static_cast<unsigned char>(
                                  (colour[0] * 77 + colour[1] * 150 + colour[2] * 29) >> 8);
            }
        }
    }
    return ticket.format == "dib" ? Dib(width, height, channels, pixels)
                                  : Jpeg(width, height, channels, pixels, options);
}

std::string Header(const std::string& action, const std::string& relates_to,
                   const std::string& more = "") {
    return "<soap:Header><wsa:To>" + std::string(wsd::kAnonymousAddress) + "</wsa:To><wsa:Action>" +
           wsd::EscapeXml(action) + "</wsa:Action><wsa:MessageID>" + wsd::NewMessageId() +
           "</wsa:MessageID>" +
           (relates_to.empty()
                ? ""
                : "<wsa:RelatesTo>" + wsd::EscapeXml(relates_to) + "</wsa:RelatesTo>") +
           more + "</soap:Header>";
}

}  // namespace

struct SimulatedWsdScanner::State {
    using JobTimes = SimulatedWsdScanner::JobTimes;
    WsdScannerOptions options;
    mutable std::mutex mutex;
    wsd::EventListener http;
    int udp = -1;
    int udp_out = -1;  // what it sends from its own address (multicast discovery)
    unsigned short udp_port = 0;
    std::atomic<bool> stop{false};
    std::thread discovery;

    unsigned long metadata_version = 1;
    unsigned long long instance_id = 1;
    unsigned long long message_number = 0;
    std::string endpoint = "urn:uuid:" + wsd::NewUuid();
    std::vector<Sub> subs;
    std::map<std::string, Pending> pending;  // by ScanIdentifier
    std::map<std::string, Job> jobs;         // by JobId
    std::map<std::string, std::string> fail_next;
    std::optional<int> vanish_after;
    std::string state_reason = "None";
    std::string scanner_state = "Idle";
    int refusals_left = 0;
    std::string refusing_reason;
    bool vanished = false;
    int loaded_sheets = 1;
    int next_id = 1;
    std::map<std::string, int> counts;
    std::vector<SeenTicket> tickets;
    std::vector<std::string> sent_pictures;
    JobTimes times;

    std::string Envelope(const std::string& action, const std::string& relates_to,
                         const std::string& body, const std::string& more_header = "") const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap:Envelope xmlns:soap=\"" +
               std::string(wsd::kSoapUri) + "\" xmlns:wsa=\"" + wsd::kAddressingUri +
               "\" xmlns:wsd=\"" + wsd::kDiscoveryUri + "\" xmlns:wse=\"" + wsd::kEventingUri +
               "\" xmlns:mex=\"" + wsd::kMexUri + "\" xmlns:dpws=\"" + wsd::kDevprofUri +
               "\" xmlns:sca=\"" + options.scan_namespace + "\" xmlns:xop=\"" + wsd::kXopUri +
               "\">" + Header(action, relates_to, more_header) + "<soap:Body>" + body +
               "</soap:Body></soap:Envelope>";
    }

    // A discovery message as the device sends it, with its AppSequence.
    // Called with the mutex held.
    std::string Discovery(const std::string& kind, const std::string& relates_to,
                          const Announcement& fields) {
        const unsigned long long number =
            fields.message_number != 0 ? fields.message_number : ++message_number;
        const std::string sequence =
            "<wsd:AppSequence InstanceId=\"" +
            std::to_string(fields.instance_id != 0 ? fields.instance_id : instance_id) +
            "\" MessageNumber=\"" + std::to_string(number) + "\"/>";
        const std::string xaddrs = !fields.xaddrs.empty() ? fields.xaddrs
                                   : options.unreachable_first_address
                                       ? Unreachable("/metadata") + " " + MetadataUrl()
                                       : MetadataUrl();
        const std::string version = std::to_string(
            fields.metadata_version != 0 ? fields.metadata_version : metadata_version);
        const std::string device =
            "<wsa:EndpointReference><wsa:Address>" + endpoint +
            "</wsa:Address></wsa:EndpointReference><wsd:Types xmlns:wscn=\"" +
            options.scan_namespace + "\">wscn:ScanDeviceType dpws:Device</wsd:Types><wsd:XAddrs>" +
            xaddrs + "</wsd:XAddrs><wsd:MetadataVersion>" + version + "</wsd:MetadataVersion>";
        const std::string actions = "http://schemas.xmlsoap.org/ws/2005/04/discovery/";
        if (kind == "ProbeMatches") {
            return Envelope(actions + kind, relates_to,
                            "<wsd:ProbeMatches><wsd:ProbeMatch>" + device +
                                "</wsd:ProbeMatch></wsd:ProbeMatches>",
                            sequence);
        }
        return Envelope(actions + kind, "", "<wsd:" + kind + ">" + device + "</wsd:" + kind + ">",
                        sequence);
    }

    wsd::ListenerResponse Soap(const std::string& envelope, unsigned status = 200) const {
        wsd::ListenerResponse response;
        response.status = status;
        response.body = envelope;
        return response;
    }

    wsd::ListenerResponse Fault(const std::string& subcode, const std::string& relates_to) const {
        const std::string body =
            "<soap:Fault><soap:Code><soap:Value>soap:Sender</soap:Value><soap:Subcode><soap:Value>"
            "sca:" +
            subcode +
            "</soap:Value></soap:Subcode></soap:Code><soap:Reason><soap:Text "
            "xml:lang=\"en\">" +
            subcode + "</soap:Text></soap:Reason></soap:Fault>";
        return Soap(
            Envelope("http://schemas.xmlsoap.org/ws/2004/08/addressing/fault", relates_to, body),
            options.fault_status);
    }

    std::string ExpiresText() const {
        if (!options.expires_as_date) {
            return "PT" + std::to_string(options.expires.count()) + "S";
        }
        const std::time_t ends = std::time(nullptr) + options.expires.count();
        std::tm utc{};
        ::gmtime_r(&ends, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return text;
    }

    // An address of its host where nothing listens (the discard port).
    std::string Unreachable(const std::string& path) const {
        return "http://" + options.address + ":9" + path;
    }

    std::string ServiceUrl() const {
        return "http://" + options.address + ":" + std::to_string(http.Port()) + "/scan";
    }
    std::string MetadataUrl() const {
        return "http://" + options.address + ":" + std::to_string(http.Port()) + "/metadata";
    }

    void ExpireSubscriptions() {
        const auto now = Clock::now();
        subs.erase(std::remove_if(subs.begin(), subs.end(),
                                  [&](const Sub& s) { return s.expires_at <= now; }),
                   subs.end());
    }

    wsd::ListenerResponse Handle(const wsd::ListenerRequest& request);
    wsd::ListenerResponse Metadata(const wsd::SoapMessage& m) const;
    wsd::ListenerResponse Elements(const wsd::SoapMessage& m) const;
    wsd::ListenerResponse Subscribe(const wsd::SoapMessage& m);
    wsd::ListenerResponse Renew(const wsd::SoapMessage& m);
    wsd::ListenerResponse Unsubscribe(const wsd::SoapMessage& m);
    wsd::ListenerResponse CreateJob(const wsd::SoapMessage& m);
    wsd::ListenerResponse Retrieve(const wsd::SoapMessage& m);
    void Discovery();
};

wsd::ListenerResponse SimulatedWsdScanner::State::Handle(const wsd::ListenerRequest& request) {
    std::lock_guard lock(mutex);
    if (vanished) {
        wsd::ListenerResponse gone;
        gone.drop = true;
        return gone;
    }
    if (options.windows_headers_only &&
        (request.user_agent.empty() || request.cache_control != "no-cache" ||
         request.content_type.find("charset") != std::string::npos)) {
        ++counts["refused for its headers"];
        wsd::ListenerResponse refused;
        refused.status = 400;
        return refused;
    }
    std::string error;
    const auto message = wsd::ParseSoap(request.body, &error);
    if (!message) {
        return Fault("ClientErrorInvalidArgs", "");
    }
    if (request.path == wsd::kStableDiscoveryPath) {
        ++counts["HTTP Probe"];
        if (!options.http_probe_only || !message->content.Is(Ns::kDiscovery, "Probe")) {
            return Fault("ClientErrorInvalidArgs", message->message_id);
        }
        return Soap(Discovery("ProbeMatches", message->message_id, {}));
    }
    ExpireSubscriptions();
    const std::string& action = message->action;
    const std::string name = action.substr(action.rfind('/') + 1);
    ++counts[name];
    if (const auto fail = fail_next.find(name); fail != fail_next.end()) {
        const std::string subcode = fail->second;
        fail_next.erase(fail);
        return Fault(subcode, message->message_id);
    }
    if (name == "Get")
        return Metadata(*message);
    if (name == "GetScannerElements")
        return Elements(*message);
    if (name == "Subscribe")
        return Subscribe(*message);
    if (name == "Renew")
        return Renew(*message);
    if (name == "Unsubscribe")
        return Unsubscribe(*message);
    if (name == "CreateScanJob")
        return CreateJob(*message);
    if (name == "RetrieveImage")
        return Retrieve(*message);
    if (name == "CancelJob") {
        jobs.erase(message->content.Child(Ns::kScan, "JobId").Text());
        return Soap(Envelope(action + "Response", message->message_id, "<sca:CancelJobResponse/>"));
    }
    return Fault("ClientErrorInvalidArgs", message->message_id);
}

wsd::ListenerResponse SimulatedWsdScanner::State::Metadata(const wsd::SoapMessage& m) const {
    const auto reference = [](const std::string& address) {
        return "<wsa:EndpointReference><wsa:Address>" + address +
               "</wsa:Address></wsa:EndpointReference>";
    };
    // With scanning off in its settings, a device hosts its printer alone.
    const std::string hosted =
        options.scan_service_off
            ? "<dpws:Hosted>" + reference(MetadataUrl() + "/print") +
                  "<dpws:Types xmlns:prt=\"http://schemas.microsoft.com/windows/2006/08/wdp/"
                  "print\">prt:PrinterServiceType</dpws:Types></dpws:Hosted>"
            : "<dpws:Hosted>" +
                  (options.unreachable_first_address ? reference(Unreachable("/scan"))
                                                     : std::string()) +
                  reference(ServiceUrl()) +
                  "<dpws:Types>sca:ScannerServiceType</dpws:Types>"
                  "<dpws:ServiceId>uri:scan</dpws:ServiceId></dpws:Hosted>";
    const std::string body =
        "<mex:Metadata><mex:MetadataSection "
        "Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/"
        "ThisModel\"><dpws:ThisModel><dpws:Manufacturer>Brelvin Test</dpws:Manufacturer>"
        "<dpws:ModelName>Simulated WSD "
        "Scanner</dpws:ModelName></dpws:ThisModel></mex:MetadataSection>"
        "<mex:MetadataSection Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/ThisDevice\">"
        "<dpws:ThisDevice><dpws:FriendlyName xml:lang=\"en\">" +
        wsd::EscapeXml(options.friendly_name) +
        "</dpws:FriendlyName><dpws:SerialNumber>0001</dpws:SerialNumber></dpws:ThisDevice>"
        "</mex:MetadataSection><mex:MetadataSection "
        "Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/"
        "devprof/Relationship\"><dpws:Relationship Type=\"http://schemas.xmlsoap.org/ws/2006/02/"
        "devprof/host\">" +
        hosted + "</dpws:Relationship></mex:MetadataSection></mex:Metadata>";
    return Soap(
        Envelope("http://schemas.xmlsoap.org/ws/2004/09/transfer/GetResponse", m.message_id, body));
}

wsd::ListenerResponse SimulatedWsdScanner::State::Elements(const wsd::SoapMessage& m) const {
    std::string colours;
    for (const auto& colour : options.colors) {
        colours += "<sca:ColorEntry>" + colour + "</sca:ColorEntry>";
    }
    std::string widths, heights;
    for (const int dpi : options.resolutions) {
        widths += "<sca:Width>" + std::to_string(dpi) + "</sca:Width>";
        heights += "<sca:Height>" + std::to_string(dpi) + "</sca:Height>";
    }
    const std::string resolutions =
        "<sca:Widths>" + widths + "</sca:Widths><sca:Heights>" + heights + "</sca:Heights>";
    const int shown_width = options.sizes_swapped ? options.max_height : options.max_width;
    const int shown_height = options.sizes_swapped ? options.max_width : options.max_height;
    const auto sizes = [&](const std::string& source) {
        return "<sca:" + source +
               "MinimumSize><sca:Width>1</sca:Width><sca:Height>1</sca:Height></sca:" + source +
               "MinimumSize><sca:" + source + "MaximumSize><sca:Width>" +
               std::to_string(shown_width) + "</sca:Width><sca:Height>" +
               std::to_string(shown_height) + "</sca:Height></sca:" + source + "MaximumSize>";
    };
    const std::string duplex = options.duplex_only_by_adf_back
                                   ? "false</sca:ADFSupportsDuplex><sca:ADFBack><sca:ADFColor>" +
                                         colours + "</sca:ADFColor></sca:ADFBack>"
                                   : "true</sca:ADFSupportsDuplex>";
    const std::string body =
        "<sca:GetScannerElementsResponse><sca:ScannerElements><sca:ElementData "
        "Name=\"sca:ScannerDescription\" "
        "Valid=\"true\"><sca:ScannerDescription><sca:ScannerName>" +
        wsd::EscapeXml(options.friendly_name) +
        "</sca:ScannerName><sca:ScannerInfo>test device</sca:ScannerInfo></sca:ScannerDescription>"
        "</sca:ElementData><sca:ElementData Name=\"sca:ScannerConfiguration\" Valid=\"true\">"
        "<sca:ScannerConfiguration><sca:DeviceSettings><sca:FormatsSupported><sca:FormatValue>" +
        options.format +
        "</sca:FormatValue></sca:FormatsSupported></sca:DeviceSettings><sca:Platen>"
        "<sca:PlatenColor>" +
        colours + "</sca:PlatenColor>" + sizes("Platen") + "<sca:PlatenResolutions>" + resolutions +
        "</sca:PlatenResolutions></sca:Platen><sca:ADF><sca:ADFSupportsDuplex>" + duplex +
        "<sca:ADFFront><sca:ADFColor>" + colours + "</sca:ADFColor>" + sizes("ADF") +
        "<sca:ADFResolutions>" + resolutions +
        "</sca:ADFResolutions></sca:ADFFront></sca:ADF></sca:ScannerConfiguration></"
        "sca:ElementData>"
        "<sca:ElementData Name=\"sca:ScannerStatus\" "
        "Valid=\"true\"><sca:ScannerStatus><sca:ScannerState>" +
        scanner_state + "</sca:ScannerState><sca:ScannerStateReasons><sca:ScannerStateReason>" +
        (!refusing_reason.empty() ? refusing_reason : state_reason) +
        "</sca:ScannerStateReason></sca:ScannerStateReasons></sca:ScannerStatus></sca:ElementData>"
        "</sca:ScannerElements></sca:GetScannerElementsResponse>";
    return Soap(Envelope(std::string(wsd::kScanActions) + "GetScannerElementsResponse",
                         m.message_id, body));
}

wsd::ListenerResponse SimulatedWsdScanner::State::Subscribe(const wsd::SoapMessage& m) {
    const XmlElement subscribe = m.content;
    const XmlElement notify =
        subscribe.Path({{Ns::kEventing, "Delivery"}, {Ns::kEventing, "NotifyTo"}});
    Sub sub;
    sub.id = "urn:uuid:" + wsd::NewUuid();
    sub.notify_to = notify.Child(Ns::kAddressing, "Address").Text();
    sub.end_to = subscribe.Path({{Ns::kEventing, "EndTo"}, {Ns::kAddressing, "Address"}}).Text();
    sub.identifier =
        notify.Path({{Ns::kAddressing, "ReferenceParameters"}, {Ns::kEventing, "Identifier"}})
            .Text();
    sub.expires_at = Clock::now() + options.expires;
    std::string responses;
    for (const XmlElement& d :
         subscribe.Child(Ns::kScan, "ScanDestinations").Children(Ns::kScan, "ScanDestination")) {
        Destination destination{d.Child(Ns::kScan, "ClientDisplayName").Text(),
                                d.Child(Ns::kScan, "ClientContext").Text(),
                                "token-" + std::to_string(next_id++)};
        responses += "<sca:DestinationResponse><sca:ClientContext>" +
                     wsd::EscapeXml(destination.context) +
                     "</sca:ClientContext><sca:DestinationToken>" + destination.token +
                     "</sca:DestinationToken></sca:DestinationResponse>";
        sub.destinations.push_back(destination);
    }
    if (sub.notify_to.empty() || sub.destinations.empty()) {
        return Fault("ClientErrorInvalidArgs", m.message_id);
    }
    if (static_cast<int>(subs.size()) >= options.subscriber_limit) {
        return Fault("EventSourceUnableToProcess", m.message_id);
    }
    const std::string body =
        "<wse:SubscribeResponse><wse:SubscriptionManager><wsa:Address>" +
        (options.manager_address.empty() ? ServiceUrl() : options.manager_address) +
        "</wsa:Address><wsa:ReferenceParameters><wse:Identifier>" + sub.id +
        "</wse:Identifier></wsa:ReferenceParameters></wse:SubscriptionManager><wse:Expires>" +
        ExpiresText() + "</wse:Expires><sca:DestinationResponses>" + responses +
        "</sca:DestinationResponses></wse:SubscribeResponse>";
    subs.push_back(std::move(sub));
    return Soap(Envelope("http://schemas.xmlsoap.org/ws/2004/08/eventing/SubscribeResponse",
                         m.message_id, body));
}

wsd::ListenerResponse SimulatedWsdScanner::State::Renew(const wsd::SoapMessage& m) {
    const auto sub =
        std::find_if(subs.begin(), subs.end(), [&](const Sub& s) { return s.id == m.identifier; });
    if (sub == subs.end()) {
        return Fault("UnableToRenew", m.message_id);
    }
    sub->expires_at = Clock::now() + options.expires;
    return Soap(Envelope(
        "http://schemas.xmlsoap.org/ws/2004/08/eventing/RenewResponse", m.message_id,
        "<wse:RenewResponse><wse:Expires>" + ExpiresText() + "</wse:Expires></wse:RenewResponse>"));
}

wsd::ListenerResponse SimulatedWsdScanner::State::Unsubscribe(const wsd::SoapMessage& m) {
    const auto sub =
        std::find_if(subs.begin(), subs.end(), [&](const Sub& s) { return s.id == m.identifier; });
    if (sub == subs.end()) {
        return Fault("InvalidMessage", m.message_id);
    }
    subs.erase(sub);
    return Soap(Envelope("http://schemas.xmlsoap.org/ws/2004/08/eventing/UnsubscribeResponse",
                         m.message_id, ""));
}

wsd::ListenerResponse SimulatedWsdScanner::State::CreateJob(const wsd::SoapMessage& m) {
    const XmlElement request = m.content;
    const XmlElement parameters =
        request.Path({{Ns::kScan, "ScanTicket"}, {Ns::kScan, "DocumentParameters"}});
    const XmlElement front =
        parameters.Path({{Ns::kScan, "MediaSides"}, {Ns::kScan, "MediaFront"}});
    SeenTicket ticket;
    ticket.scan_identifier = request.Child(Ns::kScan, "ScanIdentifier").Text();
    ticket.destination_token = request.Child(Ns::kScan, "DestinationToken").Text();
    ticket.format = parameters.Child(Ns::kScan, "Format").Text();
    ticket.input_source = parameters.Child(Ns::kScan, "InputSource").Text();
    ticket.color = front.Child(Ns::kScan, "ColorProcessing").Text();
    ticket.resolution =
        std::atoi(front.Path({{Ns::kScan, "Resolution"}, {Ns::kScan, "Width"}}).Text().c_str());
    const XmlElement size =
        parameters.Path({{Ns::kScan, "InputSize"}, {Ns::kScan, "InputMediaSize"}});
    ticket.width = std::atoi(size.Child(Ns::kScan, "Width").Text().c_str());
    ticket.height = std::atoi(size.Child(Ns::kScan, "Height").Text().c_str());
    tickets.push_back(ticket);
    times.created = Clock::now();
    int sheets = loaded_sheets;
    if (!ticket.scan_identifier.empty()) {
        const auto press = pending.find(ticket.scan_identifier);
        if (press == pending.end()) {
            return Fault("ClientErrorInvalidScanIdentifier", m.message_id);
        }
        if (press->second.token != ticket.destination_token) {
            return Fault("ClientErrorInvalidDestinationToken", m.message_id);
        }
        sheets = press->second.sheets;
        pending.erase(press);
    }
    const bool listed =
        std::count(options.resolutions.begin(), options.resolutions.end(), ticket.resolution) > 0 &&
        std::count(options.colors.begin(), options.colors.end(), ticket.color) > 0;
    if (ticket.format != options.format || !listed || ticket.width <= 0 || ticket.height <= 0 ||
        ticket.width > options.max_width || ticket.height > options.max_height) {
        return Fault("ClientErrorInvalidArgs", m.message_id);
    }
    if (refusals_left > 0) {
        --refusals_left;
        return Fault("ServerErrorNotAcceptingJobs", m.message_id);
    }
    refusing_reason.clear();  // ready
    if (ticket.input_source != "Platen" && sheets == 0 &&
        options.empty_feeder_fault == "ServerErrorNotAcceptingJobs") {
        return Fault("ServerErrorNotAcceptingJobs", m.message_id);
    }
    Job job;
    job.token = "job-token-" + std::to_string(next_id);
    job.images = ticket.input_source == "Platen"      ? 1
                 : ticket.input_source == "ADFDuplex" ? 2 * sheets
                                                      : sheets;
    job.ticket = ticket;
    const std::string id = std::to_string(next_id++);
    const int width = ticket.width * ticket.resolution / 1000;
    const int height = ticket.height * ticket.resolution / 1000;
    jobs[id] = job;
    const std::string body =
        "<sca:CreateScanJobResponse><sca:JobId>" + id + "</sca:JobId><sca:JobToken>" + job.token +
        "</sca:JobToken><sca:ImageInformation><sca:MediaFrontImageInfo><sca:PixelsPerLine>" +
        std::to_string(width) + "</sca:PixelsPerLine><sca:NumberOfLines>" + std::to_string(height) +
        "</sca:NumberOfLines><sca:BytesPerLine>" + std::to_string(width * 3) +
        "</sca:BytesPerLine></sca:MediaFrontImageInfo></sca:ImageInformation></"
        "sca:CreateScanJobResponse>";
    return Soap(
        Envelope(std::string(wsd::kScanActions) + "CreateScanJobResponse", m.message_id, body));
}

wsd::ListenerResponse SimulatedWsdScanner::State::Retrieve(const wsd::SoapMessage& m) {
    const std::string id = m.content.Child(Ns::kScan, "JobId").Text();
    const auto job = jobs.find(id);
    if (job == jobs.end() || job->second.token != m.content.Child(Ns::kScan, "JobToken").Text()) {
        return Fault("ClientErrorJobIdNotFound", m.message_id);
    }
    if (job->second.served >= job->second.images) {
        jobs.erase(job);
        return Fault(options.empty_feeder_fault == "ClientErrorJobIdNotFound"
                         ? "ClientErrorJobIdNotFound"
                         : "ClientErrorNoImagesAvailable",
                     m.message_id);
    }
    const int index = job->second.served++;
    ++counts["images"];
    if (options.picture_delay.count() > 0) {
        std::this_thread::sleep_for(options.picture_delay);
    }
    if (vanish_after && counts["images"] >= *vanish_after) {
        vanished = true;  // this page still arrives; nothing after it
    }
    const std::string picture = Picture(job->second.ticket, index, options);
    sent_pictures.push_back(picture);
    const std::string boundary = "brelvin-sim-" + wsd::RandomHex(8);
    const std::string root =
        Envelope(std::string(wsd::kScanActions) + "RetrieveImageResponse", m.message_id,
                 "<sca:RetrieveImageResponse><sca:ScanData><xop:Include href=\"cid:image-" +
                     std::to_string(index) + "@sim\"/></sca:ScanData></sca:RetrieveImageResponse>");
    const std::string before_boundary = options.no_crlf_before_boundaries ? "" : "\r\n";
    std::string body =
        "--" + boundary +
        "\r\nContent-Type: application/xop+xml; charset=UTF-8; type=\"application/soap+xml\"\r\n"
        "Content-Transfer-Encoding: binary\r\nContent-ID: <root@sim>\r\n\r\n" +
        root + before_boundary + "--" + boundary +
        "\r\nContent-Type: " + (job->second.ticket.format == "dib" ? "image/bmp" : "image/jpeg") +
        "\r\nContent-Transfer-Encoding: binary\r\nContent-ID: <image-" + std::to_string(index) +
        "@sim>\r\n\r\n";
    body += picture;
    body += before_boundary + "--" + boundary + "--\r\n";
    wsd::ListenerResponse response;
    response.status = 200;
    response.body = std::move(body);
    if (index == 0) {
        times.first_image_sent = Clock::now();
    }
    response.content_type = "multipart/related; type=\"application/xop+xml\"; boundary=\"" +
                            boundary +
                            "\"; start=\"<root@sim>\"; start-info=\"application/soap+xml\"";
    return response;
}

void SimulatedWsdScanner::State::Discovery() {
    while (!stop) {
        pollfd ready{udp, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        std::string data(65536, '\0');
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(udp, data.data(), data.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        if (got <= 0) {
            continue;
        }
        data.resize(static_cast<std::size_t>(got));
        std::string error;
        const auto probe = wsd::ParseSoap(data, &error);
        if (!probe || !probe->content.Is(Ns::kDiscovery, "Probe")) {
            continue;
        }
        std::string reply;
        {
            std::lock_guard lock(mutex);
            if (vanished || options.http_probe_only) {
                continue;
            }
            reply = Discovery("ProbeMatches", probe->message_id, {});
        }
        // From the device's own address, as a real device answers.
        ::sendto(udp_out >= 0 ? udp_out : udp, reply.data(), reply.size(), 0,
                 reinterpret_cast<const sockaddr*>(&from), length);
    }
}

SimulatedWsdScanner::SimulatedWsdScanner(WsdScannerOptions options)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = std::move(options);
    std::string error;
    if (!s.http.Start(
            s.options.address, 1 << 20, [&s](const wsd::ListenerRequest& r) { return s.Handle(r); },
            &error)) {
        std::fprintf(stderr, "simulated WSD scanner: %s\n", error.c_str());
        return;
    }
    s.udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, s.options.address.c_str(), &address.sin_addr);
    if (s.options.multicast_discovery) {
        const int yes = 1;
        ::setsockopt(s.udp, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(3702);
    }
    socklen_t length = sizeof address;
    if (::bind(s.udp, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s.udp, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "simulated WSD scanner: no discovery socket\n");
        return;
    }
    s.udp_port = ntohs(address.sin_port);
    if (s.options.multicast_discovery) {
        s.udp_out = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        ::inet_pton(AF_INET, s.options.address.c_str(), &own.sin_addr);
        const int loop = 1;
        ::setsockopt(s.udp_out, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
        in_addr interface {};
        ::inet_pton(AF_INET, s.options.address.c_str(), &interface);
        ::setsockopt(s.udp_out, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
        if (::bind(s.udp_out, reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) {
            std::fprintf(stderr, "simulated WSD scanner: cannot send from %s\n",
                         s.options.address.c_str());
        }
        ip_mreq group{};
        ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        group.imr_interface.s_addr = htonl(INADDR_ANY);
        if (::setsockopt(s.udp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
            std::fprintf(stderr, "simulated WSD scanner: cannot join the multicast group\n");
        }
    }
    s.discovery = std::thread([&s] { s.Discovery(); });
}

SimulatedWsdScanner::~SimulatedWsdScanner() {
    state_->stop = true;
    if (state_->discovery.joinable()) {
        state_->discovery.join();
    }
    state_->http.Stop();
    for (const int fd : {state_->udp, state_->udp_out}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::string SimulatedWsdScanner::DiscoverySpec() const {
    return state_->options.address + ":" +
           std::to_string(state_->options.http_probe_only ? state_->http.Port() : state_->udp_port);
}

std::string SimulatedWsdScanner::MetadataUrl() const {
    return state_->MetadataUrl();
}

std::string SimulatedWsdScanner::ServiceUrl() const {
    return state_->ServiceUrl();
}

std::vector<std::string> SimulatedWsdScanner::PanelEntries() const {
    std::lock_guard lock(state_->mutex);
    state_->ExpireSubscriptions();
    std::vector<std::string> names;
    for (const auto& sub : state_->subs) {
        for (const auto& d : sub.destinations) {
            names.push_back(d.name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool SimulatedWsdScanner::WaitForPanel(const std::vector<std::string>& names,
                                       std::chrono::seconds timeout) const {
    std::vector<std::string> wanted = names;
    std::sort(wanted.begin(), wanted.end());
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (PanelEntries() == wanted) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

namespace {

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

}  // namespace

bool SimulatedWsdScanner::Press(const std::string& display_name, const std::string& input_source,
                                int sheets) {
    std::string notify_to;
    std::string event;
    {
        std::lock_guard lock(state_->mutex);
        state_->ExpireSubscriptions();
        for (const auto& sub : state_->subs) {
            for (const auto& d : sub.destinations) {
                if (d.name != display_name) {
                    continue;
                }
                const std::string scan_identifier = "scan-" + std::to_string(state_->next_id++);
                state_->pending[scan_identifier] = {d.token, input_source, sheets};
                wsd::ScanAvailableEvent e{sub.identifier, d.context, scan_identifier,
                                          state_->options.sends_input_source ? input_source : ""};
                notify_to = sub.notify_to;
                event = wsd::BuildScanAvailableEvent(e, notify_to);
                // The device writes the schema's namespace of its own.
                const std::string ours = wsd::kScanUri;
                if (const auto at = event.find(ours); at != std::string::npos) {
                    event.replace(at, ours.size(), state_->options.scan_namespace);
                }
            }
        }
    }
    const long status = notify_to.empty() ? 0 : PostFrom(state_->options.address, notify_to, event);
    return status >= 200 && status < 300;
}

bool SimulatedWsdScanner::EndSubscriptions() {
    std::vector<std::pair<std::string, std::string>> ends;  // EndTo, message
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& sub : state_->subs) {
            if (sub.end_to.empty()) {
                continue;
            }
            const std::string body =
                "<wse:SubscriptionEnd><wse:SubscriptionManager><wsa:Address>" + ServiceUrl() +
                "</wsa:Address><wsa:ReferenceParameters><wse:Identifier>" + sub.id +
                "</wse:Identifier></wsa:ReferenceParameters></wse:SubscriptionManager>"
                "<wse:Status>http://schemas.xmlsoap.org/ws/2004/08/eventing/SourceShuttingDown"
                "</wse:Status></wse:SubscriptionEnd>";
            ends.emplace_back(
                sub.end_to,
                state_->Envelope("http://schemas.xmlsoap.org/ws/2004/08/eventing/SubscriptionEnd",
                                 "", body));
        }
        state_->subs.clear();
    }
    bool all = true;
    for (const auto& [end_to, message] : ends) {
        const long status = PostFrom(state_->options.address, end_to, message);
        all = status >= 200 && status < 300 && all;
    }
    return all;
}

void SimulatedWsdScanner::LoadSheets(int sheets) {
    std::lock_guard lock(state_->mutex);
    state_->loaded_sheets = sheets;
}

void SimulatedWsdScanner::Restart(std::optional<unsigned short> hello_port) {
    std::string hello;
    {
        std::lock_guard lock(state_->mutex);
        state_->subs.clear();
        state_->jobs.clear();
        state_->pending.clear();
        if (!state_->options.restart_keeps_metadata_version) {
            ++state_->metadata_version;
        }
        ++state_->instance_id;
        state_->message_number = 0;
        hello = state_->Discovery("Hello", "", {});
    }
    if (hello_port) {
        Announce(hello, *hello_port);
    }
}

std::string SimulatedWsdScanner::AnnouncementText(const std::string& kind,
                                                  const Announcement& fields) const {
    std::lock_guard lock(state_->mutex);
    return state_->Discovery(kind, "", fields);
}

void SimulatedWsdScanner::Announce(const std::string& message, unsigned short port,
                                   const std::string& from) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, state_->options.multicast_discovery ? "239.255.255.250" : "127.0.0.1",
                &to.sin_addr);
    int fd = state_->udp_out >= 0 ? state_->udp_out : state_->udp;
    int own = -1;
    if (!from.empty()) {
        own = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        ::bind(own, reinterpret_cast<const sockaddr*>(&source), sizeof source);
        fd = own;
    }
    ::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
    if (own >= 0) {
        ::close(own);
    }
}

void SimulatedWsdScanner::FailNext(const std::string& action, const std::string& subcode) {
    std::lock_guard lock(state_->mutex);
    state_->fail_next[action] = subcode;
}

void SimulatedWsdScanner::SetState(const std::string& state) {
    std::lock_guard lock(state_->mutex);
    state_->scanner_state = state;
}

void SimulatedWsdScanner::GetReadyFor(int refusals, const std::string& reason) {
    std::lock_guard lock(state_->mutex);
    state_->refusals_left = refusals;
    state_->refusing_reason = reason;
}

void SimulatedWsdScanner::SetStateReason(const std::string& reason) {
    std::lock_guard lock(state_->mutex);
    state_->state_reason = reason.empty() ? "None" : reason;
}

void SimulatedWsdScanner::VanishAfterImages(int images) {
    std::lock_guard lock(state_->mutex);
    state_->vanish_after = state_->counts["images"] + images;
}

std::optional<std::string> SimulatedWsdScanner::NotifyTo() const {
    std::lock_guard lock(state_->mutex);
    state_->ExpireSubscriptions();
    if (state_->subs.empty()) {
        return std::nullopt;
    }
    return state_->subs.front().notify_to;
}

std::vector<SeenTicket> SimulatedWsdScanner::Tickets() const {
    std::lock_guard lock(state_->mutex);
    return state_->tickets;
}

std::vector<std::string> SimulatedWsdScanner::SentPictures() const {
    std::lock_guard lock(state_->mutex);
    return state_->sent_pictures;
}

SimulatedWsdScanner::JobTimes SimulatedWsdScanner::LastJobTimes() const {
    std::lock_guard lock(state_->mutex);
    return state_->times;
}

int SimulatedWsdScanner::Count(const std::string& what) const {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->counts.find(what);
    return found == state_->counts.end() ? 0 : found->second;
}

long PostFrom(const std::string& source, const std::string& url, const std::string& message) {
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/soap+xml");
    const std::string interface = "host!" + source;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_INTERFACE, interface.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, message.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status;
}

}  // namespace brelvin::test
