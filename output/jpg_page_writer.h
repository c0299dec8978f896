// JPG pages: colour pages (and every temporary page of a document) through
// libjpeg at its default quality; the pages of grey and black-and-white JPG
// jobs through the package's image encoding library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "imaging/bmp_image.h"
#include "imaging/jpeg_writer.h"
#include "output/page_format.h"
#include "platform/dynamic_library.h"
#include "platform/memory_file.h"

namespace brelvin {

// The package's image encoding library, loaded on first success and kept
// for the job (its name is logged on each try, its absence once a try).
class ImageEncodeLibrary {
  public:
    // 1 when BmpToJpg can be called, 0 when not.
    [[nodiscard]] int Load();
    // The library's BmpToJpg; true when it wrote the JPEG file.
    [[nodiscard]] bool BmpToJpg(const std::string& bmp, std::int32_t quality,
                                const std::string& jpg) const;
    // The file in memory the pages' BMP is handed over in, kept for the
    // job: each page is written over the last one's, in memory that is
    // already the file's.
    platform::MemoryFile& page_bmp() { return page_bmp_; }

  private:
    using BmpToJpgFunction = std::int32_t (*)(const char* bmp_path, std::int32_t quality,
                                              const char* jpg_path);
    platform::DynamicLibrary pellid_;  // g_hPellid
    BmpToJpgFunction bmp_to_jpg_ = nullptr;
    platform::MemoryFile page_bmp_;
};

// The default JPEG: libjpeg's default quality and, like the usual platform
// encoders, always three components, so the pages of PDF documents
// (declared DeviceRGB) agree with their dictionaries; at `canvas` size when
// one is given. 0 or -1.
[[nodiscard]] int WriteDefaultJpeg(const BmpImage& image, std::FILE* file, JpegCanvas canvas = {});

// The JPG row's page writer: the default JPEG, or for a grey or
// black-and-white page of a JPG job the image encoding library's JPEG at
// quality 90.
[[nodiscard]] std::int32_t WriteJpgPage(const PageToWrite& page, std::FILE* file);

}  // namespace brelvin
