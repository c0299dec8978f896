#include "output/tiff_writer.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "imaging/pixel_rows.h"
#include "platform/output_file.h"

namespace brelvin {

std::int32_t TiffResolution(std::int32_t pixels_per_metre) {
    return static_cast<std::int32_t>(static_cast<double>(pixels_per_metre) * 25.4 / 1000.0 + 1.0);
}

int SaveTiffPage(const BmpImage& page, std::FILE* file) {
    const std::uint32_t bits = page.bits_per_pixel;
    const std::uint16_t samples = bits == 24 ? 3 : 1;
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
    const auto w = static_cast<std::uint32_t>(page.width);
    const auto h = static_cast<std::uint32_t>(page.height);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits / samples));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                 TIFFDefaultStripSize(tiff, static_cast<std::uint32_t>(-1)));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bits == 24 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION,
                 static_cast<double>(TiffResolution(page.x_pixels_per_metre)));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION,
                 static_cast<double>(TiffResolution(page.y_pixels_per_metre)));
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(1),
                 static_cast<std::uint16_t>(1));
    TIFFSetField(tiff, TIFFTAG_PAGENAME, "Page 1");

    std::vector<std::uint8_t> row(page.row_bytes);
    bool ok = true;
    for (std::uint32_t y = 0; ok && y < h; ++y) {
        std::memcpy(row.data(), page.Row(static_cast<std::int32_t>(y)), page.row_bytes);
        if (bits == 24) {
            SwapRedBlueInRow(row.data(), w);
        }
        ok = TIFFWriteScanline(tiff, row.data(), y, 0) != -1;
    }
    // Closing writes the directory; a failure there is a failed file too.
    ok = ok && TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    return ok ? 0 : -1;
}

int SaveTiffPage(const BmpImage& page, const std::string& path) {
    return platform::WriteNewFile(path,
                                  [&](std::FILE* file) { return SaveTiffPage(page, file) == 0; })
               ? 0
               : -1;
}

}  // namespace brelvin
