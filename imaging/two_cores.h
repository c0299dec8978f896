// Page encoders that split a page in two share this: how many parts to make,
// and running two parts side by side.
#pragma once

#include <cstdint>
#include <functional>

namespace brelvin {

// 2 where the machine has two cores or more, else 1.
[[nodiscard]] std::int32_t EncodingCores();

// Runs `beside` on a thread of its own while `here` runs on the calling
// thread, and returns when both are done. Without a thread to be had, both
// run here, one after the other.
void RunSideBySide(const std::function<void()>& here, const std::function<void()>& beside);

}  // namespace brelvin
