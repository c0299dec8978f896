#include "platform/page_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace brelvin::platform {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void PageMemoryRelease::operator()(std::uint8_t* bytes) const noexcept {
    if (mapped == 0) {
        delete[] bytes;
    } else {
        ::munmap(bytes, mapped);
    }
}

PageMemory AllocatePageMemory(std::size_t bytes) {
    if (bytes < kHugePage) {
        return PageMemory(new (std::nothrow) std::uint8_t[bytes], PageMemoryRelease{});
    }
    if (bytes > SIZE_MAX - 2 * kHugePage) {
        return PageMemory(nullptr, PageMemoryRelease{});
    }
    // Huge pages need an aligned range: map one huge page more and give
    // back what lies before and after the aligned part.
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* mapping = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return PageMemory(nullptr, PageMemoryRelease{});
    }
    auto* const start = static_cast<std::uint8_t*>(mapping);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    auto* const aligned = start + ((kHugePage - address % kHugePage) % kHugePage);
    if (aligned > start) {
        ::munmap(start, static_cast<std::size_t>(aligned - start));
    }
    const std::size_t after =
        static_cast<std::size_t>(start + length + kHugePage - aligned) - length;
    if (after > 0) {
        ::munmap(aligned + length, after);
    }
    // Only advice: without huge pages the memory is the same, in small pages.
    static_cast<void>(::madvise(aligned, length, MADV_HUGEPAGE));
    return PageMemory(aligned, PageMemoryRelease{length});
}

}  // namespace brelvin::platform
