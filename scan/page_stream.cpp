/*
 * Grows and fills one contiguous buffer, keeping the used size within the capacity and the write
 * position within the used size.
 */
#include "scan/page_stream.h"

#include <algorithm>
#include <cstring>

namespace brelvin {

bool PageStream::Reserve(std::size_t bytes) {
    if (bytes <= capacity_) {
        return true;
    }
    // Not cleared: every byte is written before it is read.
    platform::PageMemory grown = platform::AllocatePageMemory(bytes);
    if (!grown) {
        return false;
    }
    // Only the used bytes move; pointers taken from data() or SpareRoom() before the growth are
    // invalid afterwards.
    if (size_ > 0) {
        std::memcpy(grown.get(), buffer_.get(), size_);
    }
    buffer_ = std::move(grown);
    capacity_ = bytes;
    return true;
}

bool PageStream::Write(const void* data, std::size_t bytes) {
    const std::size_t end = position_ + bytes;
    // Grows by at least half: a full 1000-byte buffer asked for 10 more becomes 1500.
    if (end > capacity_ && !Reserve(std::max(end, capacity_ + capacity_ / 2))) {
        return false;
    }
    std::memcpy(buffer_.get() + position_, data, bytes);
    position_ = end;
    size_ = std::max(size_, end);
    return true;
}

bool PageStream::Commit(std::size_t bytes) {
    // Compared by subtraction, which cannot wrap because size_ never exceeds capacity_.
    if (bytes > capacity_ - size_) {
        return false;
    }
    size_ += bytes;
    position_ = size_;
    return true;
}

}  // namespace brelvin
