// What became of a press's job, told by the job to the receiver that
// started it: the receiver names the report by an identifier in the job's
// environment (kPressReportVariable), and the job writes the report into
// the user's runtime folder when it ends; the receiver reads and removes
// it once the job's process has ended. The identifier is the only part of
// the path the environment gives, and it is hex digits only: nothing in it
// can point the job's write elsewhere.
//
// The report is text, a line a field, "<field><TAB><value>", the value with
// backslash, tab and line break escaped (\\, \t, \n): "pages", a "file" line
// for each file in the order saved, "message" (the failure shown, if any)
// and "cancelled" (1 when the user or the device cancelled).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brelvin {

inline constexpr const char* kPressReportVariable = "BRELVIN_PRESS_REPORT";

struct PressReport {
    std::size_t pages = 0;
    std::vector<std::string> files;
    std::string message;  // the failure's message, empty when none was shown
    bool cancelled = false;
};

// The report's path in `runtime_folder` for `identifier`, or empty when the
// identifier is not 1 to 32 hex digits or there is no runtime folder.
std::string PressReportPath(const std::string& runtime_folder, const std::string& identifier);

std::string FormatPressReport(const PressReport& report);
// Unknown fields are skipped; nullopt when a line is not "<field>\t<value>"
// or the page count is not a number.
std::optional<PressReport> ParsePressReport(const std::string& text);

}  // namespace brelvin
