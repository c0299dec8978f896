// Requests to a device over HTTP, through libcurl: one POST of a SOAP
// message, with bounded size and time, no redirects, http and https only.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace brelvin::wsd {

struct HttpReply {
    long status = 0;
    std::string content_type;
    std::string body;
};

struct HttpLimits {
    std::size_t max_reply_bytes;
    // The whole exchange, for requests that answer at once.
    std::chrono::seconds total{30};
    // For replies that take as long as a page takes to scan: the transfer
    // ends only when less than a byte a second arrives for this long.
    bool slow_reply = false;
    std::chrono::seconds stall{60};
    // Set from another thread to end the transfer early.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpFailure {
    std::string what;
    bool cancelled = false;
};

// The reply whatever its status; nullopt (with `failure`) when no reply
// came: no connection, a timeout, an oversized reply, a cancel.
std::optional<HttpReply> PostSoap(const std::string& url, const std::string& body,
                                  const HttpLimits& limits, HttpFailure* failure);

// The URL's host (no brackets) and port (80/443 when not given); nullopt
// for anything but an http or https URL.
struct UrlParts {
    std::string scheme;
    std::string host;
    unsigned short port = 0;
    std::string path;
};
std::optional<UrlParts> ParseUrl(const std::string& url);

// The numeric address `host` resolves to first (IPv4 preferred), or nullopt.
std::optional<std::string> ResolveHost(const std::string& host);

}  // namespace brelvin::wsd
