#include "app/press_report.h"

#include <charconv>

namespace brelvin {
namespace {

std::string Escaped(const std::string& value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size()) {
            return std::nullopt;
        }
        switch (value[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace

std::string PressReportPath(const std::string& runtime_folder, const std::string& identifier) {
    if (runtime_folder.empty() || identifier.empty() || identifier.size() > 32 ||
        identifier.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return {};
    }
    return runtime_folder + "/brelvin-press-" + identifier;
}

std::string FormatPressReport(const PressReport& report) {
    std::string text = "pages\t" + std::to_string(report.pages) + "\n";
    for (const std::string& file : report.files) {
        text += "file\t" + Escaped(file) + "\n";
    }
    if (!report.message.empty()) {
        text += "message\t" + Escaped(report.message) + "\n";
    }
    text += std::string("cancelled\t") + (report.cancelled ? "1" : "0") + "\n";
    return text;
}

std::optional<PressReport> ParsePressReport(const std::string& text) {
    PressReport report;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line(text.data() + at,
                                    (end == std::string::npos ? text.size() : end) - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view field = line.substr(0, tab);
        const auto value = Unescaped(line.substr(tab + 1));
        if (!value) {
            return std::nullopt;
        }
        if (field == "pages") {
            const auto [ptr, ec] =
                std::from_chars(value->data(), value->data() + value->size(), report.pages);
            if (ec != std::errc() || ptr != value->data() + value->size()) {
                return std::nullopt;
            }
        } else if (field == "file") {
            report.files.push_back(*value);
        } else if (field == "message") {
            report.message = *value;
        } else if (field == "cancelled") {
            report.cancelled = *value == "1";
        }
    }
    return report;
}

}  // namespace brelvin
