#include "wsd/device_client.h"

#include "platform/debug_output.h"
#include "wsd/discovery_socket.h"
#include "wsd/soap.h"

namespace brelvin::wsd {
namespace {

bool IsUrl(const std::string& spec) {
    return spec.rfind("http://", 0) == 0 || spec.rfind("https://", 0) == 0;
}

std::string ActionOf(const std::string& body) {
    const auto start = body.find("<wsa:Action>");
    const auto end = body.find("</wsa:Action>");
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return "?";
    }
    return body.substr(start + 12, end - start - 12);
}

}  // namespace

std::optional<HttpReply> Exchange(const std::string& url, const std::string& body,
                                  const HttpLimits& limits, std::string* error) {
    if (platform::DebugOutputEnabled()) {
        platform::DebugOutput("wsd: -> " + url + " " + ActionOf(body) + "\n" + body);
    }
    HttpFailure failure;
    auto reply = PostSoap(url, body, limits, &failure);
    if (!reply) {
        *error = url + ": " + failure.what;
        platform::DebugOutput("wsd: <- " + url + " no reply: " + failure.what);
        return std::nullopt;
    }
    if (platform::DebugOutputEnabled()) {
        const bool text = reply->content_type.find("multipart") == std::string::npos;
        platform::DebugOutput("wsd: <- " + url + " HTTP " + std::to_string(reply->status) + " " +
                              reply->content_type + ", " + std::to_string(reply->body.size()) +
                              " bytes" + (text ? "\n" + reply->body.substr(0, 16384) : ""));
    }
    return reply;
}

std::optional<DeviceMetadata> GetMetadata(const std::string& xaddr, const std::string& endpoint,
                                          std::string* error) {
    const auto reply = Exchange(xaddr, BuildGetMetadata(endpoint.empty() ? xaddr : endpoint),
                                HttpLimits{kMaxSoapBytes}, error);
    if (!reply) {
        return std::nullopt;
    }
    return ParseMetadata(reply->body, error);
}

std::optional<ScannerElements> GetElements(const std::string& service, std::string* error) {
    const auto reply =
        Exchange(service, BuildGetScannerElements(service), HttpLimits{kMaxSoapBytes}, error);
    if (!reply) {
        return std::nullopt;
    }
    return ParseScannerElements(reply->body, error);
}

bool IsValidScannerSpec(const std::string& spec) {
    if (IsUrl(spec)) {
        return ParseUrl(spec).has_value() && spec.find_first_of(" \t\r\n") == std::string::npos;
    }
    return ParseProbeTarget(spec).has_value();
}

std::vector<FoundScanner> FindScanners(const std::string& spec, std::chrono::milliseconds wait,
                                       std::vector<std::string>* problems) {
    std::vector<DiscoveredDevice> candidates;
    if (IsUrl(spec)) {
        DiscoveredDevice direct;
        direct.xaddrs = {spec};
        direct.is_scanner = true;
        candidates.push_back(direct);
    } else if (const auto target = ParseProbeTarget(spec)) {
        std::string error;
        candidates = Probe(*target, wait, &error);
        if (!error.empty()) {
            problems->push_back(spec + ": " + error);
        }
    } else {
        problems->push_back("'" + spec + "' is not auto, a host, HOST:PORT or an http URL");
    }
    std::vector<FoundScanner> found;
    for (const auto& candidate : candidates) {
        std::string last_error;
        for (const auto& xaddr : candidate.xaddrs) {
            if (!ParseUrl(xaddr)) {
                continue;
            }
            auto metadata = GetMetadata(xaddr, candidate.endpoint, &last_error);
            if (metadata) {
                found.push_back({candidate, xaddr, std::move(*metadata)});
                last_error.clear();
                break;
            }
        }
        if (!last_error.empty()) {
            problems->push_back(candidate.endpoint + ": " + last_error);
        }
    }
    return found;
}

}  // namespace brelvin::wsd
