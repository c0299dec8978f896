// The image encoders pages are written with, found by MIME type as the
// raster path asks for them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "imaging/bmp_image.h"
#include "imaging/jpeg_writer.h"

namespace brelvin {

// Identifies an encoder (a 16-byte class identifier).
using EncoderId = std::array<std::uint8_t, 16>;

// The index of the encoder whose MIME type equals `mime` exactly, with its
// identifier; -1 when there is none.
[[nodiscard]] int GetEncoderClsid(std::string_view mime, EncoderId* id);

// GetEncoderClsid for the MIME type of a SaveFileType 0..6 ("image/wmf",
// "image/emf", "image/bmp", "image/tiff", "image/jpeg", "image/gif",
// "image/png"); -1 for other types or when no encoder serves the type.
[[nodiscard]] int GetEncoderClsidForType(std::int32_t file_type, EncoderId* id);

// The "image/jpeg" encoder: libjpeg's default quality and, like the usual
// platform encoders, always three components, so the pages of PDF documents
// (declared DeviceRGB) agree with their dictionaries; at `canvas` size when
// one is given. 0 or -1.
[[nodiscard]] int WriteDefaultJpeg(const BmpImage& image, const std::string& path,
                                   JpegCanvas canvas = {});
[[nodiscard]] int WriteDefaultJpeg(const BmpImage& image, std::FILE* file, JpegCanvas canvas = {});

// Writes `image` to `path` with the encoder at `index` at its default
// settings: 0, or -1 when it failed (no partial file is left).
[[nodiscard]] int EncodeImage(int index, const BmpImage& image, const std::string& path);
// The same into an open stream (flushed).
[[nodiscard]] int EncodeImage(int index, const BmpImage& image, std::FILE* file);

}  // namespace brelvin
