// The invisible text layer of a PDF page: the words recognised on the page,
// each placed over its picture and stretched to its width, in a font whose
// glyphs draw nothing (text render mode 3 besides), so that readers find,
// select and copy the words while the page looks as it did. Characters are
// written as their UTF-16 code units through an identity CMap, and a
// ToUnicode map gives every code back as its character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/recognized_text.h"

namespace brelvin {

// The font's objects: the Type 0 font (the first, which pages name as a
// resource), its CID font, the font descriptor, the font file, the
// CID-to-glyph map and the ToUnicode map.
inline constexpr std::int32_t kTextLayerFontObjects = 6;

// The name pages give the font in their resources.
inline constexpr std::string_view kTextLayerFontName = "F0";

// The font's objects numbered from `first_object`, each a complete
// "N 0 obj ... endobj" with lines ended by `eol`.
std::vector<std::string> TextLayerFontObjects(std::int32_t first_object, std::string_view eol);

// Where the page's picture is: a pixel is `points_per_pixel` points on a
// side, and the picture's top edge is `top` points above the page's origin.
struct PicturePlacement {
    double points_per_pixel = 0;
    double top = 0;
};

// The content-stream operators that draw the page's words invisibly with
// the font kTextLayerFontName ("BT ... ET", lines ended by `eol`); empty
// when the page has no words.
std::string TextLayerContent(const RecognizedPage& page, PicturePlacement placement,
                             std::string_view eol);

// A word's text as the hexadecimal string of its codes: UTF-16 code units,
// four digits each; a character beyond the Basic Multilingual Plane, or a
// byte that is not UTF-8, is written as U+FFFD.
std::string TextLayerCodes(std::string_view utf8);

}  // namespace brelvin
