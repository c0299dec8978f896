/*
 * Tells the outside world how a job ended: the saved paths and the number of blank pages left out
 * go to standard output, and the file or its folder is opened if the job asks for it.
 * ReportSavedFiles runs these steps in order, printing before it opens anything. SavedFileLine
 * quotes unusual paths so that each takes exactly one line.
 */
#include "output/job_report.h"

#include <algorithm>
#include <cstdio>

#include "platform/debug_output.h"
#include "platform/shell_open.h"

namespace brelvin {
namespace {

std::string SavedFileLine(const std::string& path) {
    const bool plain = std::none_of(path.begin(), path.end(), [](char c) {
        // char may be signed; without the cast, UTF-8 bytes above 0x7f would be negative and pass
        // for control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == '"' || c == '\\';
    });
    if (plain) {
        return path;
    }
    std::string line = "\"";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                line += "\\\"";
                break;
            case '\\':
                line += "\\\\";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                // Three octal digits are written even for small values, so a digit that follows is
                // not read as part of the escape: byte 1 before "2" gives \0012.
                if (byte < 0x20 || byte == 0x7f) {
                    char octal[8];
                    std::snprintf(octal, sizeof octal, "\\%03o", byte);
                    line += octal;
                } else {
                    line += c;
                }
        }
    }
    return line + "\"";
}

}  // namespace

// The flush hands the list over at once even when standard output is a pipe, which stdio buffers
// in blocks.
void PrintSavedFiles(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files) {
        text += SavedFileLine(file) + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void ReportBlankPagesLeftOut(std::size_t count) {
    if (count == 0) {
        return;
    }
    const std::string pages = std::to_string(count) + (count == 1 ? " blank page" : " blank pages");
    const std::string line = "# " + pages + " left out\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    platform::UserNote("Brelvin: " + pages + (count == 1 ? " was" : " were") + " left out.");
}

void ReportSavedFiles(const JobFields& job) {
    PrintSavedFiles(job.m_lstScanFile);
    ReportBlankPagesLeftOut(job.blank_pages_left_out.size());
    platform::DebugOutput("Open Image\r\n");
    // A job that saved several files opens none of them.
    if (job.m_bAutoOpenFile != 0 && job.m_lstScanFile.size() == 1) {
        platform::DebugOutput(job.m_lstScanFile.front());
        platform::ShellOpen(job.m_lstScanFile.front());
        platform::DebugOutput("Output Image end");
    }
    if (job.m_bOpenFolder != 0) {
        const std::string& first = job.m_lstScanFile.front();
        // The cut keeps the slash, so a file directly under the root gives "/" and not an empty
        // path.
        const auto slash = first.rfind('/');
        platform::ShellOpen(slash == std::string::npos ? first : first.substr(0, slash + 1));
    }
}

}  // namespace brelvin
