#include "wsd/device_path.h"

#include <cctype>

#include "wsd/http_client.h"

namespace brelvin::wsd {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == ';' || c == '%' || c == '"' || c == '\'') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool IsWsdDevicePath(std::string_view path) {
    return path.substr(0, kDevicePathPrefix.size()) == kDevicePathPrefix;
}

std::string FormatDevicePath(const WsdDevicePath& path) {
    std::string text = std::string(kDevicePathPrefix) + PercentEncode(path.service);
    if (!path.scan_identifier.empty() || !path.destination_token.empty()) {
        text += ";scan=" + PercentEncode(path.scan_identifier) +
                ";token=" + PercentEncode(path.destination_token);
    }
    return text;
}

std::optional<WsdDevicePath> ParseDevicePath(std::string_view path) {
    if (!IsWsdDevicePath(path)) {
        return std::nullopt;
    }
    path.remove_prefix(kDevicePathPrefix.size());
    WsdDevicePath parsed;
    std::size_t at = 0;
    bool first = true;
    while (at <= path.size()) {
        const auto end = path.find(';', at);
        const std::string_view field =
            path.substr(at, end == std::string_view::npos ? end : end - at);
        if (first) {
            const auto service = PercentDecode(field);
            if (!service) {
                return std::nullopt;
            }
            parsed.service = *service;
            first = false;
        } else {
            const auto eq = field.find('=');
            const auto value =
                eq == std::string_view::npos ? std::nullopt : PercentDecode(field.substr(eq + 1));
            if (!value) {
                return std::nullopt;
            }
            const std::string_view key = field.substr(0, eq);
            if (key == "scan") {
                parsed.scan_identifier = *value;
            } else if (key == "token") {
                parsed.destination_token = *value;
            } else {
                return std::nullopt;
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    const auto url = ParseUrl(parsed.service);
    if (!url) {
        return std::nullopt;
    }
    return parsed;
}

}  // namespace brelvin::wsd
