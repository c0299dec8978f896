// Work that may use what the rest of the process leaves idle, and no more.
#pragma once

namespace brelvin::platform {

// Makes the calling thread yield its core to any other thread that wants
// one (Linux's SCHED_IDLE): it runs only on a core nobody else needs. The
// thread that reads a page from the device keeps its core, and so does a
// scanner driver's own reader thread, which must not be held up between two
// of its steps. False when the system refused (the thread runs as before).
bool RunOnlyOnIdleCores();

}  // namespace brelvin::platform
