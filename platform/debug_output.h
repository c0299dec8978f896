// Diagnostic lines. Every notable step of the program writes one line here;
// on Linux the lines go to standard error, and only when the environment
// says BRELVIN_DEBUG=1: a job of a hundred pages writes thousands, which
// would drown the console's progress line and the journal.
#pragma once

#include <string_view>

namespace brelvin::platform {

// Writes `text` as one line: a newline is added when the text does not end in
// one. The line is written with a single write call so that lines from
// different threads never interleave. On a terminal the line first clears
// the cursor's line (where a progress line may stand). Safe from any thread.
void DebugOutput(std::string_view text);

// Whether DebugOutput writes (BRELVIN_DEBUG=1).
bool DebugOutputEnabled();

// A line the user must see (where pages went, which folder is used
// instead of another), written as DebugOutput writes, always.
void UserNote(std::string_view text);

}  // namespace brelvin::platform
