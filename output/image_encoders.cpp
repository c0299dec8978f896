#include "output/image_encoders.h"

#include "imaging/jpeg_writer.h"
#include "output/bmp_writer.h"
#include "output/gif_writer.h"
#include "output/png_writer.h"
#include "platform/output_file.h"

namespace brelvin {
namespace {

struct Encoder {
    std::string_view mime;
    EncoderId id;
    int (*write)(const BmpImage&, std::FILE*);
};

// Identifiers of our own making: "brelvin" and a number per encoder.
constexpr EncoderId MakeId(std::uint8_t n) {
    return {'b', 'r', 'e', 'l', 'v', 'i', 'n', '-', 'e', 'n', 'c', 'o', 'd', 'e', 'r', n};
}

constexpr Encoder kEncoders[] = {
    {"image/bmp", MakeId(1),
     [](const BmpImage& image, std::FILE* file) { return WriteBmpFile(image, file); }},
    {"image/jpeg", MakeId(2),
     [](const BmpImage& image, std::FILE* file) { return WriteDefaultJpeg(image, file); }},
    {"image/gif", MakeId(3),
     [](const BmpImage& image, std::FILE* file) { return WriteGifFile(image, file); }},
    {"image/png", MakeId(4),
     [](const BmpImage& image, std::FILE* file) { return WritePngFile(image, file); }},
};

constexpr std::string_view kMimeTypes[] = {"image/wmf",  "image/emf", "image/bmp", "image/tiff",
                                           "image/jpeg", "image/gif", "image/png"};

}  // namespace

int WriteDefaultJpeg(const BmpImage& image, const std::string& path, JpegCanvas canvas) {
    return WriteJpegFile(image, path, kDefaultJpegQuality, JpegComponents::kThree, canvas);
}

int WriteDefaultJpeg(const BmpImage& image, std::FILE* file, JpegCanvas canvas) {
    return WriteJpegFile(image, file, kDefaultJpegQuality, JpegComponents::kThree, canvas);
}

int GetEncoderClsid(std::string_view mime, EncoderId* id) {
    for (std::size_t i = 0; i < std::size(kEncoders); ++i) {
        if (kEncoders[i].mime == mime) {
            if (id != nullptr) {
                *id = kEncoders[i].id;
            }
            return static_cast<int>(i);
        }
    }
    return -1;
}

int GetEncoderClsidForType(std::int32_t file_type, EncoderId* id) {
    if (file_type < 0 || file_type >= static_cast<std::int32_t>(std::size(kMimeTypes))) {
        return -1;
    }
    return GetEncoderClsid(kMimeTypes[file_type], id);
}

int EncodeImage(int index, const BmpImage& image, const std::string& path) {
    if (index < 0 || index >= static_cast<int>(std::size(kEncoders))) {
        return -1;
    }
    const auto write = kEncoders[index].write;
    return platform::WriteNewFile(path, [&](std::FILE* file) { return write(image, file) == 0; })
               ? 0
               : -1;
}

int EncodeImage(int index, const BmpImage& image, std::FILE* file) {
    if (index < 0 || index >= static_cast<int>(std::size(kEncoders))) {
        return -1;
    }
    return kEncoders[index].write(image, file) == 0 ? 0 : -1;
}

}  // namespace brelvin
