// Little-endian stores into byte buffers, for the file headers written byte
// by byte (bitmap headers).
#pragma once

#include <cstdint>

namespace brelvin::platform {

inline void PutLittleEndian16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutLittleEndian32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

}  // namespace brelvin::platform
