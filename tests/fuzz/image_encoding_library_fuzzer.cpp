// The image encoding library's entry point with any file as its BMP input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_folder.h"
#include "platform/file_system.h"

extern "C" std::int32_t BmpToJpg(const char* bmp_path, std::int32_t quality, const char* jpg_path);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs that parse as pages larger than a few thousand pixels are valid
    // but only make the run slow; the page-bitmap target covers the reader.
    if (size > 1 << 16) {
        return 0;
    }
    const std::string bmp = brelvin::fuzz::PrivateFolder() + "/in.bmp";
    const std::string jpg = brelvin::fuzz::PrivateFolder() + "/out.jpg";
    std::FILE* file = std::fopen(bmp.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        std::abort();
    }
    const int quality = size > 0 ? static_cast<int>(data[size - 1]) - 20 : 90;
    const std::int32_t converted = BmpToJpg(bmp.c_str(), quality, jpg.c_str());
    // A failed conversion must leave no file behind.
    if (converted == 0 && brelvin::platform::PathExists(jpg)) {
        std::abort();
    }
    brelvin::platform::RemoveFile(jpg);
    return 0;
}
