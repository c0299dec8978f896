#include "output/tiff_writer.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "imaging/pixel_rows.h"
#include "imaging/two_cores.h"
#include "platform/output_file.h"

namespace brelvin::codec {

std::int32_t TiffResolution(std::int32_t pixels_per_metre) {
    return static_cast<std::int32_t>(static_cast<double>(pixels_per_metre) * 25.4 / 1000.0 + 1.0);
}

namespace {

// A TIFF that libtiff writes into memory: where a second core compresses
// its share of the strips, which are then copied into the file as they are.
struct MemoryTiff {
    std::string bytes;
    toff_t position = 0;
};

tmsize_t ReadNothing(thandle_t, void*, tmsize_t) {
    return 0;
}

tmsize_t WriteToMemory(thandle_t handle, void* data, tmsize_t size) {
    auto* tiff = static_cast<MemoryTiff*>(handle);
    const auto bytes = static_cast<std::size_t>(size);
    try {
        if (tiff->position + bytes > tiff->bytes.size()) {
            tiff->bytes.resize(tiff->position + bytes);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(tiff->bytes.data() + tiff->position, data, bytes);
    tiff->position += bytes;
    return size;
}

toff_t SeekInMemory(thandle_t handle, toff_t offset, int whence) {
    auto* tiff = static_cast<MemoryTiff*>(handle);
    const toff_t base = whence == SEEK_CUR   ? tiff->position
                        : whence == SEEK_END ? static_cast<toff_t>(tiff->bytes.size())
                                             : 0;
    tiff->position = base + offset;
    return tiff->position;
}

int CloseMemory(thandle_t) {
    return 0;
}

toff_t MemorySize(thandle_t handle) {
    return static_cast<MemoryTiff*>(handle)->bytes.size();
}

// The page's fields, the same in the file and in the memory TIFF, so that
// both cut the page into the same strips and compress them alike: 0 rows
// per strip takes libtiff's default (the file's), any other the file's own.
// The bits' order and layout and the page's resolution, alike in every TIFF
// written here.
void SetLayoutFields(TIFF* tiff, const BmpImage& page) {
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION,
                 static_cast<double>(TiffResolution(page.x_pixels_per_metre)));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION,
                 static_cast<double>(TiffResolution(page.y_pixels_per_metre)));
}

void SetPageFields(TIFF* tiff, const BmpImage& page, std::uint32_t rows_per_strip) {
    const std::uint32_t bits = page.bits_per_pixel;
    const std::uint16_t samples = bits == 24 ? 3 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits / samples));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                 rows_per_strip != 0 ? rows_per_strip
                                     : TIFFDefaultStripSize(tiff, static_cast<std::uint32_t>(-1)));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bits == 24 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    SetLayoutFields(tiff, page);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(1),
                 static_cast<std::uint16_t>(1));
    TIFFSetField(tiff, TIFFTAG_PAGENAME, "Page 1");
}

// Compresses strips [first, end) of the page into `tiff` through libtiff's
// codec: each strip's rows without their padding, red-green-blue.
bool EncodeStrips(TIFF* tiff, const BmpImage& page, std::uint32_t first, std::uint32_t end) {
    std::uint32_t rows_per_strip = 0;
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    const auto scanline = static_cast<std::size_t>(TIFFScanlineSize(tiff));
    const auto h = static_cast<std::uint32_t>(page.height);
    if (rows_per_strip == 0 || scanline == 0 || scanline > page.row_bytes) {
        return false;
    }
    std::vector<std::uint8_t> strip(scanline * rows_per_strip);
    for (std::uint32_t s = first; s < end; ++s) {
        const std::uint32_t top = s * rows_per_strip;
        const std::uint32_t rows = std::min(rows_per_strip, h - top);
        for (std::uint32_t r = 0; r < rows; ++r) {
            std::uint8_t* row = strip.data() + r * scanline;
            std::memcpy(row, page.Row(static_cast<std::int32_t>(top + r)), scanline);
            if (page.bits_per_pixel == 24) {
                SwapRedBlueInRow(row, static_cast<std::uint32_t>(page.width));
            }
        }
        if (TIFFWriteEncodedStrip(tiff, s, strip.data(), static_cast<tmsize_t>(rows * scanline)) ==
            -1) {
            return false;
        }
    }
    return true;
}

// The second core's share, strips [first, end), compressed in memory; false
// when that failed (the caller then compresses them itself).
bool EncodeStripsInMemory(const BmpImage& page, std::uint32_t rows_per_strip, std::uint32_t first,
                          std::uint32_t end, MemoryTiff* memory,
                          std::vector<std::pair<toff_t, toff_t>>* strips) {
    TIFF* tiff = TIFFClientOpen("share", "w", memory, ReadNothing, WriteToMemory, SeekInMemory,
                                CloseMemory, MemorySize, nullptr, nullptr);
    if (tiff == nullptr) {
        return false;
    }
    SetPageFields(tiff, page, rows_per_strip);
    bool ok = EncodeStrips(tiff, page, first, end);
    const toff_t* offsets = nullptr;
    const toff_t* counts = nullptr;
    ok = ok && TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) == 1 &&
         TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 && offsets != nullptr &&
         counts != nullptr;
    if (ok) {
        for (std::uint32_t s = first; s < end; ++s) {
            strips->emplace_back(offsets[s], counts[s]);
        }
    }
    TIFFClose(tiff);
    return ok;
}

}  // namespace

std::optional<G4Tiff> EncodeG4Tiff(const BmpImage& page, std::int32_t canvas_width,
                                   std::int32_t canvas_height) {
    if (page.bits_per_pixel != 1 || page.width <= 0 || page.height <= 0) {
        return std::nullopt;
    }
    const std::int32_t width = canvas_width > 0 ? canvas_width : page.width;
    const std::int32_t height = canvas_height > 0 ? canvas_height : page.height;
    // The fax codes' white is 0: a page whose palette has black first is
    // inverted on the way.
    const bool black_is_zero = page.palette.size() < 2 || page.PaletteGrey(0) < page.PaletteGrey(1);
    MemoryTiff memory;
    TIFF* tiff = TIFFClientOpen("g4", "w", &memory, ReadNothing, WriteToMemory, SeekInMemory,
                                CloseMemory, MemorySize, nullptr, nullptr);
    if (tiff == nullptr) {
        return std::nullopt;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(1));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    SetLayoutFields(tiff, page);
    const auto row_bytes = static_cast<std::size_t>((width + 7) / 8);
    std::vector<std::uint8_t> strip(row_bytes * static_cast<std::size_t>(height), 0);
    const auto copied = static_cast<std::size_t>((std::min(width, page.width) + 7) / 8);
    const std::int32_t rows = std::min(height, page.height);
    for (std::int32_t y = 0; y < rows; ++y) {
        std::uint8_t* row = strip.data() + static_cast<std::size_t>(y) * row_bytes;
        std::memcpy(row, page.Row(y), copied);
        if (black_is_zero) {
            for (std::size_t i = 0; i < copied; ++i) {
                row[i] = static_cast<std::uint8_t>(~row[i]);
            }
        }
        // Bits beyond the page's width in its last byte are white.
        if (const std::int32_t extra = std::min(width, page.width) % 8; extra != 0) {
            row[copied - 1] = static_cast<std::uint8_t>(row[copied - 1] & (0xFF00U >> extra));
        }
    }
    bool ok =
        TIFFWriteEncodedStrip(tiff, 0, strip.data(), static_cast<tmsize_t>(strip.size())) != -1;
    const toff_t* offsets = nullptr;
    const toff_t* counts = nullptr;
    // The strip's place is known once it is written; writing the directory
    // (at the flush) lets the fields go.
    ok = ok && TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) == 1 &&
         TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 && offsets != nullptr &&
         counts != nullptr;
    G4Tiff g4;
    if (ok) {
        g4.strip_offset = offsets[0];
        g4.strip_length = counts[0];
    }
    ok = ok && TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    if (!ok || g4.strip_offset + g4.strip_length > memory.bytes.size()) {
        return std::nullopt;
    }
    g4.bytes = std::move(memory.bytes);
    g4.width = width;
    g4.height = height;
    return g4;
}

int SaveTiffPage(const BmpImage& page, std::FILE* file, std::int32_t cores, bool group4) {
    if (group4 && page.bits_per_pixel == 1) {
        const std::optional<G4Tiff> g4 = codec::EncodeG4Tiff(page);
        return g4 && std::fwrite(g4->bytes.data(), 1, g4->bytes.size(), file) == g4->bytes.size() &&
                       std::fflush(file) == 0
                   ? 0
                   : -1;
    }
    // libtiff writes through a descriptor of its own, which it closes; the
    // stream shares the file and its position.
    const int fd = std::fflush(file) == 0 ? ::dup(::fileno(file)) : -1;
    if (fd < 0) {
        return -1;
    }
    TIFF* tiff = TIFFFdOpen(fd, "page", "w");
    if (tiff == nullptr) {
        ::close(fd);
        return -1;
    }
    SetPageFields(tiff, page, 0);
    std::uint32_t rows_per_strip = 0;
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    const std::uint32_t strip_count = TIFFNumberOfStrips(tiff);
    // LZW starts afresh in every strip: the second half of the strips is
    // compressed on the second core into memory, and copied in as it is;
    // the file's bytes are those of compressing every strip here.
    const std::uint32_t half = cores >= 2 && strip_count >= 2 ? strip_count / 2 : strip_count;
    MemoryTiff memory;
    std::vector<std::pair<toff_t, toff_t>> shared;  // (offset, bytes) in memory
    bool shared_ok = false;
    bool ok = true;
    if (half == strip_count) {
        ok = EncodeStrips(tiff, page, 0, strip_count);
    } else {
        RunSideBySide([&] { ok = EncodeStrips(tiff, page, 0, half); },
                      [&] {
                          shared_ok = EncodeStripsInMemory(page, rows_per_strip, half, strip_count,
                                                           &memory, &shared);
                      });
    }
    if (ok && half < strip_count) {
        if (shared_ok) {
            for (std::uint32_t s = half; ok && s < strip_count; ++s) {
                const auto [offset, bytes] = shared[s - half];
                ok = offset + bytes <= memory.bytes.size() &&
                     TIFFWriteRawStrip(tiff, s, memory.bytes.data() + offset,
                                       static_cast<tmsize_t>(bytes)) != -1;
            }
        } else {
            ok = EncodeStrips(tiff, page, half, strip_count);
        }
    }
    // Closing writes the directory; a failure there is a failed file too.
    ok = ok && TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    return ok ? 0 : -1;
}

}  // namespace brelvin::codec
