// A TrueType font whose glyphs draw nothing: the font of a PDF's invisible
// text layer. A reader needs a font program to place and select the words;
// with nothing to draw, no reader shows them over the page's picture,
// whatever mode it renders text in.
#pragma once

#include <string>

namespace brelvin {

// Every glyph is 500 units of a 1000-unit em wide; the font's box spans the
// em above the baseline (ascent 1000, descent 0). Glyph 0 is .notdef,
// glyph 1 the glyph every character is drawn with.
inline constexpr int kGlyphlessAdvance = 500;
inline constexpr int kGlyphlessAscent = 1000;

// The font file's bytes.
std::string GlyphlessTrueTypeFont();

}  // namespace brelvin
