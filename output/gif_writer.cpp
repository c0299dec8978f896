#include "output/gif_writer.h"

#include <gif_lib.h>

#include <array>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/output_file.h"

namespace brelvin::codec {
namespace {

// A colour page of at most 256 colours (a form, a page of text in a few
// inks) keeps them exactly.
bool ExactPalette(const BmpImage& image, std::vector<GifColorType>* colours,
                  std::vector<GifByteType>* indices) {
    const auto w = static_cast<std::size_t>(image.width);
    std::unordered_map<std::uint32_t, GifByteType> index_of;
    std::vector<GifColorType> found;
    // Scanned pages are mostly runs of one colour (the paper): a pixel like
    // the one before it needs no look-up.
    std::uint32_t last_key = 0xFFFFFFFF;
    GifByteType last_index = 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.Row(y);
        GifByteType* out = indices->data() + static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t* p = row + 3 * x;  // blue, green, red
            const std::uint32_t key =
                (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
            if (key != last_key) {
                const auto [at, added] =
                    index_of.try_emplace(key, static_cast<GifByteType>(found.size()));
                if (added) {
                    if (found.size() == 256) {
                        return false;
                    }
                    found.push_back(GifColorType{p[2], p[1], p[0]});
                }
                last_key = key;
                last_index = at->second;
            }
            out[x] = last_index;
        }
    }
    std::size_t entries = 2;
    while (entries < found.size()) {
        entries *= 2;
    }
    found.resize(entries, GifColorType{0, 0, 0});
    *colours = std::move(found);
    return true;
}

// Makes the colour map and the per-pixel indices, top row first.
bool Index(const BmpImage& image, std::vector<GifColorType>* colours,
           std::vector<GifByteType>* indices) {
    const auto w = static_cast<std::size_t>(image.width);
    const auto h = static_cast<std::size_t>(image.height);
    indices->resize(w * h);
    if (image.bits_per_pixel <= 8) {
        // giflib needs a power of two of at least 2 entries.
        std::size_t entries = 2;
        while (entries < image.palette.size()) {
            entries *= 2;
        }
        colours->assign(entries, GifColorType{0, 0, 0});
        for (std::size_t i = 0; i < image.palette.size(); ++i) {
            const std::uint32_t e = image.palette[i];
            (*colours)[i] =
                GifColorType{static_cast<GifByteType>(e >> 16), static_cast<GifByteType>(e >> 8),
                             static_cast<GifByteType>(e)};
        }
        for (std::int32_t y = 0; y < image.height; ++y) {
            const std::uint8_t* row = image.Row(y);
            GifByteType* out = indices->data() + static_cast<std::size_t>(y) * w;
            for (std::size_t x = 0; x < w; ++x) {
                out[x] = image.bits_per_pixel == 8
                             ? row[x]
                             : static_cast<GifByteType>(
                                   (static_cast<unsigned>(row[x / 8]) >> (7 - x % 8)) & 1u);
            }
        }
        return true;
    }
    if (ExactPalette(image, colours, indices)) {
        return true;
    }
    std::vector<GifByteType> red(w * h);
    std::vector<GifByteType> green(w * h);
    std::vector<GifByteType> blue(w * h);
    for (std::int32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.Row(y);
        const std::size_t base = static_cast<std::size_t>(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            blue[base + x] = row[3 * x];
            green[base + x] = row[3 * x + 1];
            red[base + x] = row[3 * x + 2];
        }
    }
    int size = 256;
    colours->assign(256, GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &size, red.data(),
                          green.data(), blue.data(), indices->data(), colours->data()) != GIF_OK) {
        return false;
    }
    // giflib's entries are the centres of its 5-bit boxes scaled back to 8
    // bits, so every colour moves towards black (white becomes 248). The
    // mean of the pixels a box took is the entry that moves them least.
    std::vector<std::array<std::uint64_t, 4>> sums(colours->size(), {0, 0, 0, 0});
    for (std::size_t i = 0; i < w * h; ++i) {
        auto& sum = sums[(*indices)[i]];
        sum[0] += red[i];
        sum[1] += green[i];
        sum[2] += blue[i];
        ++sum[3];
    }
    for (std::size_t i = 0; i < sums.size(); ++i) {
        const auto& sum = sums[i];
        if (sum[3] == 0) {
            continue;
        }
        const auto mean = [&](std::uint64_t total) {
            return static_cast<GifByteType>((total + sum[3] / 2) / sum[3]);
        };
        (*colours)[i] = GifColorType{mean(sum[0]), mean(sum[1]), mean(sum[2])};
    }
    return true;
}

int WriteGifToFile(GifFileType* gif, const std::uint8_t* data, int size) {
    auto* file = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(size), file));
}

}  // namespace

int WriteGifFile(const BmpImage& image, std::FILE* file) {
    if (image.width > std::numeric_limits<GifWord>::max() ||
        image.height > std::numeric_limits<GifWord>::max()) {
        return -1;
    }
    std::vector<GifColorType> colours;
    std::vector<GifByteType> indices;
    if (!Index(image, &colours, &indices)) {
        return -1;
    }
    int error = 0;
    GifFileType* gif = EGifOpen(file, WriteGifToFile, &error);
    if (gif == nullptr) {
        return -1;
    }
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    bool ok =
        map != nullptr &&
        EGifPutScreenDesc(gif, image.width, image.height, map->BitsPerPixel, 0, map) == GIF_OK &&
        EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_OK;
    for (std::int32_t y = 0; ok && y < image.height; ++y) {
        ok = EGifPutLine(gif,
                         indices.data() +
                             static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width),
                         image.width) == GIF_OK;
    }
    if (map != nullptr) {
        GifFreeMapObject(map);
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok && std::fflush(file) == 0 && std::ferror(file) == 0 ? 0 : -1;
}

}  // namespace brelvin::codec
