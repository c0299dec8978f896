/*
 * Limits encoding to one or two parts and runs two pieces of work at once, joining the helper
 * thread before returning.
 */
#include "imaging/two_cores.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace brelvin {

std::int32_t EncodingCores() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
    return static_cast<std::int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 2u));
}

void RunSideBySide(const std::function<void()>& here, const std::function<void()>& beside) {
    std::thread helper;
    try {
        helper = std::thread(beside);
    } catch (const std::system_error&) {
        beside();  // no thread to be had: do it here
    }
    here();
    if (helper.joinable()) {
        helper.join();
    }
}

}  // namespace brelvin
