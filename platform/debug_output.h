// Diagnostic lines. Every notable step of the program writes one line here;
// on Linux the lines go to standard error.
#pragma once

#include <string_view>

namespace brelvin::platform {

// Writes `text` as one line: a newline is added when the text does not end in
// one. The line is written with a single write call so that lines from
// different threads never interleave. On a terminal the line first clears
// the cursor's line (where a progress line may stand). Safe from any thread.
void DebugOutput(std::string_view text);

}  // namespace brelvin::platform
