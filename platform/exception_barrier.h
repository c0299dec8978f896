// Where a C caller or the system calls into our code (the exported functions
// of the package's libraries, a thread's entry, main), an exception must not
// get out: it would end the process, or cross code that cannot unwind.
// CatchAll runs the body there and turns anything thrown into the failure
// result that the interface already has, saying on standard error what was
// thrown. Header-only, so that every library of the package can use it.
#pragma once

#include <cstdio>
#include <exception>
#include <string_view>

namespace brelvin::platform {

// Writes "Brelvin: <where> stopped: <what>" for the exception being handled.
inline void NoteCurrentException(std::string_view where) noexcept {
    const char* what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "Brelvin: %.*s stopped: %s\n", static_cast<int>(where.size()),
                 where.data(), what);
}

template <typename Result, typename Body>
Result CatchAll(std::string_view where, Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        NoteCurrentException(where);
        return failure;
    }
}

}  // namespace brelvin::platform
