/*
 * Draws lines of text once into memory, so that a page's ink can then be looked up pixel by pixel.
 * Draw loads FreeType at run time, renders each line's glyphs into a strip of coverage bytes as
 * wide as the page, and releases FreeType before it returns. Coverage afterwards reads only those
 * strips and needs neither the library nor the font. Positions are given in millimetres and turned
 * into pixels separately for each direction, so unequal resolutions keep the layout in place.
 */
#include "sim_letter.h"

#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace brelvin::sim {
namespace {

// The few FreeType calls the letter needs, from the library loaded for it.
struct FreeType {
    void* library = nullptr;
    // The pointer types come from FreeType's headers through decltype, so the program needs no
    // link to the library itself.
    decltype(&FT_Init_FreeType) init = nullptr;
    decltype(&FT_Done_FreeType) done = nullptr;
    decltype(&FT_New_Face) new_face = nullptr;
    decltype(&FT_Done_Face) done_face = nullptr;
    decltype(&FT_Set_Char_Size) set_char_size = nullptr;
    decltype(&FT_Load_Char) load_char = nullptr;

    FreeType() = default;
    // A copy would close the same library handle twice.
    FreeType(const FreeType&) = delete;
    FreeType& operator=(const FreeType&) = delete;
    ~FreeType() {
        if (library != nullptr) {
            ::dlclose(library);
        }
    }

    // Fails if the library or a single one of its functions is missing; the destructor then closes
    // whatever was opened.
    bool Load() {
        library = ::dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return false;
        }
        init = reinterpret_cast<decltype(init)>(::dlsym(library, "FT_Init_FreeType"));
        done = reinterpret_cast<decltype(done)>(::dlsym(library, "FT_Done_FreeType"));
        new_face = reinterpret_cast<decltype(new_face)>(::dlsym(library, "FT_New_Face"));
        done_face = reinterpret_cast<decltype(done_face)>(::dlsym(library, "FT_Done_Face"));
        set_char_size =
            reinterpret_cast<decltype(set_char_size)>(::dlsym(library, "FT_Set_Char_Size"));
        load_char = reinterpret_cast<decltype(load_char)>(::dlsym(library, "FT_Load_Char"));
        return init != nullptr && done != nullptr && new_face != nullptr && done_face != nullptr &&
               set_char_size != nullptr && load_char != nullptr;
    }
};

// Rounds to the nearest pixel: 25 mm at 300 dpi is 295.28, so 295.
std::int32_t Pixels(double mm, std::int32_t dpi) {
    return static_cast<std::int32_t>(std::lround(mm * dpi / 25.4));
}

}  // namespace

std::unique_ptr<LetterInk> LetterInk::Draw(std::int32_t width, std::int32_t x_dpi,
                                           std::int32_t y_dpi, const LetterLayout& layout,
                                           std::string* error) {
    FreeType freetype;
    if (!freetype.Load()) {
        *error = "picture=letter needs FreeType (libfreetype.so.6)";
        return nullptr;
    }
    FT_Library library = nullptr;
    if (freetype.init(&library) != 0) {
        *error = "FreeType could not start";
        return nullptr;
    }
    FT_Face face = nullptr;
    // From here on each way out must release what FreeType holds before the FreeType object goes
    // out of scope and unloads the code.
    if (freetype.new_face(library, kLetterFont, 0, &face) != 0) {
        freetype.done(library);
        *error =
            std::string("picture=letter needs DejaVu Sans (fonts-dejavu-core): ") + kLetterFont;
        return nullptr;
    }
    auto ink = std::unique_ptr<LetterInk>(new LetterInk());
    ink->width_ = width;
    // FreeType takes sizes in 1/64 point, so 12 points are 768; a width of 0 means the same as the
    // height.
    freetype.set_char_size(face, 0, static_cast<FT_F26Dot6>(kLetterPoints * 64),
                           static_cast<FT_UInt>(x_dpi), static_cast<FT_UInt>(y_dpi));
    // Font metrics are in 1/64 pixel, hence the shift by 6. The descender is negative below the
    // baseline and is negated to give a row count.
    const std::int32_t ascent = static_cast<std::int32_t>(face->size->metrics.ascender >> 6);
    const std::int32_t descent = static_cast<std::int32_t>(-(face->size->metrics.descender >> 6));
    for (int i = 0; i < layout.lines; ++i) {
        const std::int32_t baseline =
            Pixels(layout.first_baseline_mm + layout.line_gap_mm * static_cast<double>(i), y_dpi);
        const char* text = kLetterLines[static_cast<std::size_t>(i) % std::size(kLetterLines)];
        Strip strip;
        strip.top = baseline - ascent;
        strip.height = ascent + descent;
        strip.coverage.assign(
            static_cast<std::size_t>(strip.height) * static_cast<std::size_t>(width), 0);
        std::int32_t pen = Pixels(kLetterLeftMm, x_dpi);
        for (const char* c = text; *c != '\0'; ++c) {
            // Each byte is taken as a character code, which holds for the plain ASCII texts. A
            // glyph that fails to load is skipped and the pen stays put.
            if (freetype.load_char(face, static_cast<FT_ULong>(static_cast<unsigned char>(*c)),
                                   FT_LOAD_RENDER) != 0) {
                continue;
            }
            const FT_GlyphSlot glyph = face->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                // bitmap_top counts upwards from the baseline, which lies ascent rows into the
                // strip: ascent 47 and bitmap_top 37 put the glyph's first row at 10.
                const std::int32_t y = ascent - glyph->bitmap_top + static_cast<std::int32_t>(row);
                if (y < 0 || y >= strip.height) {
                    continue;
                }
                for (unsigned col = 0; col < bitmap.width; ++col) {
                    const std::int32_t x =
                        pen + glyph->bitmap_left + static_cast<std::int32_t>(col);
                    // Text running past the page edge is cut off; without this check it would land
                    // in a neighbouring row.
                    if (x < 0 || x >= width) {
                        continue;
                    }
                    std::uint8_t& cell = strip.coverage[static_cast<std::size_t>(y) *
                                                            static_cast<std::size_t>(width) +
                                                        static_cast<std::size_t>(x)];
                    // Neighbouring glyph boxes can overlap, and keeping the larger value stops the
                    // empty part of one from erasing the other's ink. Rows are pitch bytes apart,
                    // which may be more than the width.
                    cell = std::max(
                        cell, bitmap.buffer[static_cast<std::size_t>(row) *
                                                static_cast<std::size_t>(std::abs(bitmap.pitch)) +
                                            col]);
                }
            }
            pen += static_cast<std::int32_t>(glyph->advance.x >> 6);
        }
        ink->strips_.push_back(std::move(strip));
    }
    freetype.done_face(face);
    freetype.done(library);
    return ink;
}

// Pixels outside the page or between the strips have no ink. Where two strips overlap, the earlier
// line answers.
std::uint8_t LetterInk::Coverage(std::int32_t x, std::int32_t y) const {
    if (x < 0 || x >= width_) {
        return 0;
    }
    for (const Strip& strip : strips_) {
        if (y >= strip.top && y < strip.top + strip.height) {
            return strip.coverage[static_cast<std::size_t>(y - strip.top) *
                                      static_cast<std::size_t>(width_) +
                                  static_cast<std::size_t>(x)];
        }
    }
    return 0;
}

}  // namespace brelvin::sim
