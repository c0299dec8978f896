#include "platform/debug_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace brelvin::platform {

namespace {

void WriteLine(std::string_view text) {
    // On a terminal a progress line may stand at the cursor: clear it, so the
    // line scrolls up cleanly and the progress line is redrawn below it on
    // its next update.
    static const bool terminal = ::isatty(STDERR_FILENO) != 0;
    std::string line = terminal ? "\r\033[K" : "";
    line += text;
    if (line.empty() || line.back() != '\n') {
        line += '\n';
    }
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // Nowhere to report a failing diagnostics channel.
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

bool DebugOutputEnabled() {
    // Read once: the setting is the process's for its whole life.
    static const bool enabled = [] {
        const char* value = std::getenv("BRELVIN_DEBUG");
        return value != nullptr && std::string_view(value) == "1";
    }();
    return enabled;
}

void DebugOutput(std::string_view text) {
    if (DebugOutputEnabled()) {
        WriteLine(text);
    }
}

void UserNote(std::string_view text) {
    WriteLine(text);
}

}  // namespace brelvin::platform
