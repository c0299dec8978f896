// The pictures of the resource libraries. They carry no text, so every
// language shares them; each is drawn in code the first time it is asked for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brelvin::resources {

struct PictureInfo {
    std::uint32_t id;
    bool is_icon;
    int width;
    int height;
};

std::size_t PictureCount();
PictureInfo PictureAt(std::size_t index);

// Top-down RGBA rows of the picture at `index`, drawn on first use.
// Thread-safe.
const std::uint8_t* PicturePixels(std::size_t index);

}  // namespace brelvin::resources
