// Memory for whole scanned pages. A page of a few megabytes first touched a
// 4 KiB page at a time costs a fault for each; asked of the system directly,
// in 2 MiB huge pages where it gives them, it costs a handful.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brelvin::platform {

struct PageMemoryRelease {
    std::size_t mapped = 0;  // 0: an ordinary allocation
    void operator()(std::uint8_t* bytes) const noexcept;
};
using PageMemory = std::unique_ptr<std::uint8_t[], PageMemoryRelease>;

// `bytes` of memory, not cleared (every byte is written before it is read),
// or null when the system has none to give.
PageMemory AllocatePageMemory(std::size_t bytes);

}  // namespace brelvin::platform
