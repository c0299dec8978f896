/*
 * Builds the headers and palette as one block in memory, then gives platform::WriteToStream a
 * function that writes this block and the rows after it. The total size is checked first, because
 * the format stores it in 32 bits; a larger page fails before anything is written. A bottom-up
 * page goes out in one piece, a top-down one row by row from its last row.
 */
#include "output/bmp_writer.h"

#include <cstdio>
#include <vector>

#include "platform/little_endian.h"
#include "platform/output_file.h"

namespace brelvin {

int WriteBmpFile(const BmpImage& image, std::FILE* file) {
    const auto entries = static_cast<std::uint32_t>(image.palette.size());
    // 14 bytes of file header, 40 of info header and 4 per colour: 54 without a palette, 62 for 2
    // colours, 1078 for 256.
    const std::uint32_t header = 54 + 4 * entries;
    const std::uint64_t pixel_bytes =
        static_cast<std::uint64_t>(image.row_bytes) * static_cast<std::uint64_t>(image.height);
    if (header + pixel_bytes > 0xFFFFFFFFull) {
        return -1;
    }
    // Fields not set below stay 0, among them the compression field at 30, which means
    // uncompressed pixels.
    std::vector<std::uint8_t> head(header, 0);
    head[0] = 'B';
    head[1] = 'M';
    platform::PutLittleEndian32(&head[2], static_cast<std::uint32_t>(header + pixel_bytes));
    platform::PutLittleEndian32(&head[10], header);
    platform::PutLittleEndian32(&head[14], 40);
    platform::PutLittleEndian32(&head[18], static_cast<std::uint32_t>(image.width));
    platform::PutLittleEndian32(&head[22],
                                static_cast<std::uint32_t>(image.height));  // positive: bottom-up
    platform::PutLittleEndian16(&head[26], 1);
    platform::PutLittleEndian16(&head[28], image.bits_per_pixel);
    platform::PutLittleEndian32(&head[34], static_cast<std::uint32_t>(pixel_bytes));
    platform::PutLittleEndian32(&head[38], static_cast<std::uint32_t>(image.x_pixels_per_metre));
    platform::PutLittleEndian32(&head[42], static_cast<std::uint32_t>(image.y_pixels_per_metre));
    platform::PutLittleEndian32(&head[46], entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        std::uint8_t* e = &head[54 + 4 * i];
        // BMP wants blue, green, red and a zero byte, so the lowest byte of the palette value is
        // blue.
        e[0] = static_cast<std::uint8_t>(image.palette[i]);
        e[1] = static_cast<std::uint8_t>(image.palette[i] >> 8);
        e[2] = static_cast<std::uint8_t>(image.palette[i] >> 16);
    }
    const auto write = [&](std::FILE* out) {
        bool ok = std::fwrite(head.data(), 1, head.size(), out) == head.size();
        if (!image.top_down) {
            // Stored bottom-up, as the file wants them: one write for all rows.
            return ok && std::fwrite(image.pixels, 1, pixel_bytes, out) == pixel_bytes;
        }
        for (std::int32_t y = image.height - 1; ok && y >= 0; --y) {
            ok = std::fwrite(image.Row(y), 1, image.row_bytes, out) == image.row_bytes;
        }
        return ok;
    };
    return platform::WriteToStream(file, write) ? 0 : -1;
}

}  // namespace brelvin
