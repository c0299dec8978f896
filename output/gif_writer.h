// GIF files through giflib. 1- and 8-bit pages keep their palette exactly,
// and so do colour pages of at most 256 colours; other colour pages are
// reduced to 256 colours by giflib's median cut, each colour of the palette
// being the mean of the pixels it stands for (white paper stays white).
#pragma once

#include <cstdio>

#include "imaging/bmp_image.h"

// In the page formats' library (page_codecs.h): the program reaches it
// through it.
namespace brelvin::codec {

// Writes the page into an open stream (flushed): 0 or -1.
[[nodiscard]] int WriteGifFile(const BmpImage& image, std::FILE* file);

}  // namespace brelvin::codec
