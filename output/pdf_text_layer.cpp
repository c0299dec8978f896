/*
 * Turns recognised words into PDF text operators and builds the font objects those operators rely
 * on. TextLayerContent decodes each word through TextLayerCodes into four-digit codes, then scales
 * the font so that the codes span the word's box. The same codes index the two maps made for
 * TextLayerFontObjects: one sends each code to a glyph, the other back to its character. One code
 * per decoded character is the rule that ties these together, since the width calculation counts
 * codes.
 */
#include "output/pdf_text_layer.h"

#include <zlib.h>

#include <algorithm>

#include "output/glyphless_font.h"
#include "output/pdf_text.h"

namespace brelvin {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string N(std::int64_t value) {
    return std::to_string(value);
}

// Fills the digits from the right, lowest four bits first, and keeps only the low 16 bits: 0xE9
// gives "00E9".
std::string Hex4(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// The next character of `utf8` from `i`, which moves past it; kReplacement
// for a byte that does not start a well-formed sequence.
char32_t NextCharacter(std::string_view utf8, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(utf8[at]); };
    const std::uint8_t lead = byte(i++);
    if (lead < 0x80) {
        return lead;
    }
    // Leads 0x80 to 0xC1 are continuation bytes or could only start overlong forms, so they give
    // -1. Leads above 0xF4 fall into the two-byte case here and are refused by the next test.
    const int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || lead > 0xF4) {
        return kReplacement;
    }
    // Keeps the lead's payload bits: five, four or three for one, two or three further bytes. For
    // C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is 0xE9.
    char32_t value = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so the next call reads it as a possible start: C3 41
        // gives a replacement and then "A".
        if (i >= utf8.size() || (byte(i) & 0xC0) != 0x80) {
            return kReplacement;
        }
        value = (value << 6) | (byte(i++) & 0x3F);
    }
    const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return kReplacement;
    }
    return value;
}

std::string Object(std::int32_t number, std::string_view eol, const std::string& body) {
    return N(number) + " 0 obj" + std::string(eol) + body + std::string(eol) + "endobj" +
           std::string(eol);
}

std::string StreamObject(std::int32_t number, std::string_view eol, const std::string& dictionary,
                         const std::string& data) {
    // The length counts the data alone, not the line end written before "endstream".
    return Object(number, eol,
                  "<<" + dictionary + "/Length " + N(static_cast<std::int64_t>(data.size())) +
                      ">>" + std::string(eol) + "stream\r\n" + data + std::string(eol) +
                      "endstream");
}

// Every code maps to the font's one drawing glyph (glyph 1).
std::string CidToGlyphMap() {
    std::string map;
    map.reserve(65536 * 2);
    for (std::uint32_t code = 0; code < 65536; ++code) {
        map += '\0';
        map += '\1';
    }
    uLongf size = compressBound(static_cast<uLong>(map.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(map.data()), static_cast<uLong>(map.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    // compress2 has put the real length in size; the rest of the buffer is unused room.
    packed.resize(size);
    return packed;
}

// Each code is its own UTF-16 unit: ranges of 256 codes (a range may not
// cross a change of the first byte), without the surrogates, which no code
// stands for alone.
std::string ToUnicodeMap() {
    std::vector<std::string> ranges;
    for (std::uint32_t high = 0; high < 256; ++high) {
        if (high >= 0xD8 && high <= 0xDF) {
            continue;
        }
        const std::uint32_t first = high << 8;
        // For a first byte of 0x41 this writes <4100> <41FF> <4100>: the third value is the
        // character of the first code, and the others follow in step.
        ranges.push_back("<" + Hex4(first) + "> <" + Hex4(first | 0xFF) + "> <" + Hex4(first) +
                         ">\n");
    }
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    constexpr std::size_t kRangesPerBlock = 100;  // the most a block may hold
    // Leaving out the 8 surrogate rows makes 248 ranges, written as blocks of 100, 100 and 48.
    for (std::size_t start = 0; start < ranges.size(); start += kRangesPerBlock) {
        const std::size_t end = std::min(ranges.size(), start + kRangesPerBlock);
        cmap += N(static_cast<std::int64_t>(end - start)) + " beginbfrange\n";
        for (std::size_t i = start; i < end; ++i) {
            cmap += ranges[i];
        }
        cmap += "endbfrange\n";
    }
    return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace

std::vector<std::string> TextLayerFontObjects(std::int32_t first, std::string_view eol) {
    const auto ref = [](std::int32_t number) { return N(number) + " 0 R"; };
    const std::string font_file = GlyphlessTrueTypeFont();
    // The position of each object must match its number, because the references are computed as
    // offsets from first: the descriptor, for one, names the font file as first + 3.
    return {
        Object(first, eol,
               "<</Type/Font/Subtype/Type0/BaseFont/GlyphLessFont/Encoding/Identity-H"
               "/DescendantFonts[" +
                   ref(first + 1) + "]/ToUnicode " + ref(first + 5) + ">>"),
        Object(first + 1, eol,
               "<</Type/Font/Subtype/CIDFontType2/BaseFont/GlyphLessFont"
               "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
               "/FontDescriptor " +
                   ref(first + 2) + "/DW " + N(kGlyphlessAdvance) + "/CIDToGIDMap " +
                   ref(first + 4) + ">>"),
        Object(first + 2, eol,
               "<</Type/FontDescriptor/FontName/GlyphLessFont/Flags 5/FontBBox[0 0 " +
                   N(kGlyphlessAdvance) + " " + N(kGlyphlessAscent) + "]/ItalicAngle 0/Ascent " +
                   N(kGlyphlessAscent) + "/Descent -1/CapHeight " + N(kGlyphlessAscent) +
                   "/StemV 80/FontFile2 " + ref(first + 3) + ">>"),
        StreamObject(first + 3, eol, "/Length1 " + N(static_cast<std::int64_t>(font_file.size())),
                     font_file),
        StreamObject(first + 4, eol, "/Filter/FlateDecode", CidToGlyphMap()),
        StreamObject(first + 5, eol, "", ToUnicodeMap()),
    };
}

std::string TextLayerCodes(std::string_view utf8) {
    std::string codes;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCharacter(utf8, i);
        // A character beyond 0xFFFF becomes one replacement code rather than a surrogate pair,
        // which keeps every character at four digits.
        codes += Hex4(c > 0xFFFF ? kReplacement : static_cast<std::uint32_t>(c));
    }
    return codes;
}

std::string TextLayerContent(const RecognizedPage& page, PicturePlacement placement,
                             std::string_view eol) {
    const auto lines = LineExtents(page);
    const double scale = placement.points_per_pixel;
    const double em = kGlyphlessAdvance / 1000.0;  // a glyph's width at size 1
    const std::string end(eol);
    std::string content;
    for (std::size_t i = 0; i < page.words.size(); ++i) {
        const RecognizedWord& word = page.words[i];
        const LineExtent& line = lines.at(word.line);
        const std::string codes = TextLayerCodes(word.text);
        // The size comes from the whole line's height, not the word's box, so the words of a line
        // share one size and one baseline.
        const double size = (line.bottom - line.top) * scale;
        const double width = (word.box.right - word.box.left) * scale;
        const double units = static_cast<double>(codes.size() / 4);
        // Leaves before the division below, where units or size could be zero.
        if (codes.empty() || size <= 0 || width <= 0) {
            continue;
        }
        // Tz is the percentage that stretches the glyphs to the box. If em were 0.5, five codes at
        // size 10 would be 25 points wide, and a 50-point box would need 200.
        content += "/" + std::string(kTextLayerFontName) + " " + FixedTwoDecimals(size) + " Tf " +
                   FixedTwoDecimals(100.0 * width / (units * size * em)) + " Tz 1 0 0 1 " +
                   FixedTwoDecimals(word.box.left * scale) + " " +
                   FixedTwoDecimals(placement.top - line.bottom * scale) + " Tm <" + codes + "> Tj";
        // A space to the next word of the line, stretched over the gap:
        // readers that split words only at spaces (Ghostscript, pdf.js)
        // then split them where the page does, and copied text has spaces.
        const RecognizedWord* next = i + 1 < page.words.size() ? &page.words[i + 1] : nullptr;
        if (next != nullptr && next->line == word.line && next->box.left > word.box.right) {
            const double gap = (next->box.left - word.box.right) * scale;
            // Drawing the word has moved the text position to its right edge, so the space starts
            // there without a Tm. The next word sets its own Tz and Tm.
            content += " " + FixedTwoDecimals(100.0 * gap / (size * em)) + " Tz <0020> Tj";
        }
        content += end;
    }
    if (content.empty()) {
        return {};
    }
    return "BT" + end + "3 Tr" + end + content + "ET" + end;
}

}  // namespace brelvin
