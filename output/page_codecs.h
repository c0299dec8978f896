// The TIFF and GIF page writers live in a library of the package folder of
// their own (brelvin-formats.so), loaded by the first page that needs one:
// libtiff and giflib, with what libtiff pulls in (WebP, zstd, LZMA, LERC,
// JBIG, libdeflate), stay out of every other scan's start, a millisecond a
// job. The functions below are the writers' own, reached through the
// library's one entry point; both sides are built from this one tree, so
// the table passes the program's own types.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "imaging/bmp_image.h"
#include "imaging/two_cores.h"

namespace brelvin {

// A black-and-white page as a one-strip TIFF compressed with CCITT Group 4
// (white is 0, as the fax codes have it), at the page's resolution. The
// strip's bytes are what a PDF's CCITTFaxDecode image holds (K -1, Columns
// and Rows the canvas).
struct G4Tiff {
    std::string bytes;
    std::uint64_t strip_offset = 0;
    std::uint64_t strip_length = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

inline constexpr char kPageCodecsLibraryName[] = "brelvin-formats.so";
inline constexpr char kPageCodecsEntryName[] = "BrelvinPageCodecs";

struct PageCodecs {
    int (*save_tiff_page)(const BmpImage& page, std::FILE* file, std::int32_t cores, bool group4);
    std::optional<G4Tiff> (*encode_g4_tiff)(const BmpImage& page, std::int32_t canvas_width,
                                            std::int32_t canvas_height);
    int (*write_gif_file)(const BmpImage& image, std::FILE* file);
};

// The entry point: the table, which lives as long as the library.
using PageCodecsFunction = const PageCodecs* (*)();

// The writers (output/tiff_writer.h, output/gif_writer.h), loaded on the
// first call. When the library cannot be loaded, a debug line says why and
// each fails as a writer does: -1, or nullopt.

// Writes the page's rows top first as a single-page, LZW-compressed TIFF
// (or, with `group4`, a black-and-white page as one Group 4 strip) into an
// open stream: 0 or -1. Half of the strips on a second core, given two.
[[nodiscard]] int SaveTiffPage(const BmpImage& page, std::FILE* file,
                               std::int32_t cores = EncodingCores(), bool group4 = false);
// A black-and-white page as Group 4, `canvas` pixels large (0: the page's
// own; beyond the page white, a larger page cut); nullopt for a page that
// is not one bit a pixel, or when libtiff fails.
[[nodiscard]] std::optional<G4Tiff> EncodeG4Tiff(const BmpImage& page,
                                                 std::int32_t canvas_width = 0,
                                                 std::int32_t canvas_height = 0);
// A GIF file of the page (output/gif_writer.h): 0 or -1.
[[nodiscard]] int WriteGifFile(const BmpImage& image, std::FILE* file);

}  // namespace brelvin
