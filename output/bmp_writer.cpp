#include "output/bmp_writer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/little_endian.h"
#include "platform/output_file.h"

namespace brelvin {
namespace {

// Writes the pieces in order at the descriptor's position with as few
// system calls as the system allows (IOV_MAX pieces each): a page's rows
// go straight from the page's memory to the file, with no copy through a
// stream's buffer and no call a row. False when a write failed.
bool WriteAllPieces(int fd, std::vector<iovec>& pieces) {
    std::size_t first = 0;
    while (first < pieces.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(pieces.size() - first, IOV_MAX));
        const ssize_t written = ::writev(fd, &pieces[first], count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // Past the pieces written whole, into a piece written in part.
        auto left = static_cast<std::size_t>(written);
        while (first < pieces.size() && left >= pieces[first].iov_len) {
            left -= pieces[first].iov_len;
            ++first;
        }
        if (left > 0) {
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    return true;
}

}  // namespace

int WriteBmpFile(const BmpImage& image, std::FILE* file) {
    const auto entries = static_cast<std::uint32_t>(image.palette.size());
    const std::uint32_t header = 54 + 4 * entries;
    const std::uint64_t pixel_bytes =
        static_cast<std::uint64_t>(image.row_bytes) * static_cast<std::uint64_t>(image.height);
    if (header + pixel_bytes > 0xFFFFFFFFull) {
        return -1;
    }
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
        e[0] = static_cast<std::uint8_t>(image.palette[i]);
        e[1] = static_cast<std::uint8_t>(image.palette[i] >> 8);
        e[2] = static_cast<std::uint8_t>(image.palette[i] >> 16);
    }
    const auto write = [&](std::FILE* out) {
        // What the stream holds goes first; the rest goes to its descriptor,
        // and the stream is then told where the file ends.
        if (std::fflush(out) != 0) {
            return false;
        }
        std::vector<iovec> pieces;
        pieces.reserve(static_cast<std::size_t>(image.height) + 1);
        pieces.push_back({head.data(), head.size()});
        if (!image.top_down) {
            // Stored bottom-up, as the file wants them: one piece for all rows.
            pieces.push_back({const_cast<std::uint8_t*>(image.pixels), pixel_bytes});
        } else {
            for (std::int32_t y = image.height - 1; y >= 0; --y) {
                pieces.push_back({const_cast<std::uint8_t*>(image.Row(y)), image.row_bytes});
            }
        }
        return WriteAllPieces(::fileno(out), pieces) && std::fseek(out, 0, SEEK_END) == 0;
    };
    return platform::WriteToStream(file, write) ? 0 : -1;
}

}  // namespace brelvin
