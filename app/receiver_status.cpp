#include "app/receiver_status.h"

#include <cstdio>
#include <ctime>

#include "wsd/device_path.h"

namespace brelvin {
namespace {

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Utc(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// `"name": value`, after a comma unless it is the object's first field.
void Field(std::string* out, bool* first, const char* name, const std::string& value) {
    *out += (*first ? "" : ", ") + Quoted(name) + ": " + value;
    *first = false;
}

}  // namespace

std::string ScannerState(const wsd::ScannerStatus& scanner) {
    if (scanner.served) {
        return "served";
    }
    if (scanner.problem.empty()) {
        return "looking";
    }
    // A device that answered and said no; else nothing answered.
    return scanner.name.empty() ? "not reachable" : "refused";
}

std::string ReceiverStatusJson(const ReceiverStatus& status) {
    std::string out = "{\"pid\": " + std::to_string(status.pid) +
                      ", \"started\": " + Quoted(Utc(status.started)) + ",\n \"scanners\": [";
    for (std::size_t i = 0; i < status.scanners.size(); ++i) {
        const wsd::ScannerStatus& scanner = status.scanners[i];
        std::string object;
        bool first = true;
        Field(&object, &first, "spec", Quoted(scanner.spec));
        if (!scanner.name.empty()) {
            Field(&object, &first, "name", Quoted(scanner.name));
        }
        if (!scanner.address.empty()) {
            Field(&object, &first, "address", Quoted(scanner.address));
        }
        if (!scanner.service.empty()) {
            // What a scan from the computer names it by.
            Field(&object, &first, "device_path",
                  Quoted(wsd::FormatDevicePath({scanner.service, "", ""})));
        }
        Field(&object, &first, "state", Quoted(ScannerState(scanner)));
        if (!scanner.problem.empty()) {
            Field(&object, &first, "problem", Quoted(scanner.problem));
        }
        std::string destinations = "[";
        for (std::size_t d = 0; d < scanner.destinations.size(); ++d) {
            destinations += (d == 0 ? "" : ", ") + Quoted(scanner.destinations[d]);
        }
        Field(&object, &first, "destinations", destinations + "]");
        if (scanner.last_renewal) {
            Field(&object, &first, "last_renewal", Quoted(Utc(*scanner.last_renewal)));
        }
        if (scanner.next_renewal) {
            Field(&object, &first, "next_renewal", Quoted(Utc(*scanner.next_renewal)));
        }
        out += std::string(i == 0 ? "\n  " : ",\n  ") + "{" + object + "}";
    }
    out += "],\n \"presses\": [";
    for (std::size_t i = 0; i < status.presses.size(); ++i) {
        const PressRecord& press = status.presses[i];
        std::string object;
        bool first = true;
        Field(&object, &first, "at", Quoted(Utc(press.at)));
        Field(&object, &first, "scanner", Quoted(press.scanner));
        Field(&object, &first, "destination", Quoted(press.destination));
        Field(&object, &first, "state", Quoted(press.state));
        if (press.pages) {
            Field(&object, &first, "pages", std::to_string(*press.pages));
        }
        if (!press.files.empty()) {
            std::string files = "[";
            for (std::size_t f = 0; f < press.files.size(); ++f) {
                files += (f == 0 ? "" : ", ") + Quoted(press.files[f]);
            }
            Field(&object, &first, "files", files + "]");
        }
        if (!press.message.empty()) {
            Field(&object, &first, "message", Quoted(press.message));
        }
        out += std::string(i == 0 ? "\n  " : ",\n  ") + "{" + object + "}";
    }
    return out + "]}\n";
}

}  // namespace brelvin
