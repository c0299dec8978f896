#include "output/glyphless_font.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace brelvin {
namespace {

constexpr std::uint16_t kUnitsPerEm = 1000;
constexpr std::uint16_t kGlyphCount = 2;

class BigEndian {
  public:
    BigEndian& U16(std::uint32_t value) {
        bytes_ += static_cast<char>((value >> 8) & 0xFF);
        bytes_ += static_cast<char>(value & 0xFF);
        return *this;
    }
    BigEndian& U32(std::uint32_t value) { return U16(value >> 16).U16(value & 0xFFFF); }
    BigEndian& Zeros(std::size_t count) {
        bytes_.append(count, '\0');
        return *this;
    }
    std::string Take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

struct Table {
    std::string_view tag;
    std::string data;
};

std::uint32_t TagNumber(std::string_view tag) {
    std::uint32_t number = 0;
    for (const char c : tag) {
        number = (number << 8) | static_cast<std::uint8_t>(c);
    }
    return number;
}

std::uint32_t CheckSum(std::string_view data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            const auto byte =
                i + b < data.size() ? static_cast<std::uint8_t>(data[i + b]) : std::uint8_t{0};
            word = (word << 8) | byte;
        }
        sum += word;
    }
    return sum;
}

std::string Head() {
    return BigEndian()
        .U32(0x00010000)  // version
        .U32(0x00010000)  // font revision
        .U32(0)           // checkSumAdjustment, set once the file is whole
        .U32(0x5F0F3CF5)
        .U16(0x000B)  // baseline and left side bearing at 0, integer scaling
        .U16(kUnitsPerEm)
        .Zeros(16)  // created, modified
        .U16(0)     // xMin
        .U16(0)     // yMin
        .U16(kGlyphlessAdvance)
        .U16(kGlyphlessAscent)
        .U16(0)  // macStyle
        .U16(3)  // lowestRecPPEM
        .U16(2)  // fontDirectionHint
        .U16(0)  // short loca offsets
        .U16(0)
        .Take();
}

std::string HorizontalHeader() {
    return BigEndian()
        .U32(0x00010000)
        .U16(kGlyphlessAscent)
        .U16(0)  // descender
        .U16(0)  // line gap
        .U16(kGlyphlessAdvance)
        .U16(0)  // min left side bearing
        .U16(0)  // min right side bearing
        .U16(kGlyphlessAdvance)
        .U16(1)  // caret upright
        .U16(0)
        .U16(0)
        .Zeros(8)
        .U16(0)  // metric data format
        .U16(kGlyphCount)
        .Take();
}

std::string MaximumProfile() {
    BigEndian table;
    table.U32(0x00010000).U16(kGlyphCount);
    table.Zeros(4 * 2);  // points and contours, simple and composite
    table.U16(2);        // zones
    table.Zeros(9 * 2);
    return table.Take();
}

std::string HorizontalMetrics() {
    BigEndian table;
    for (int glyph = 0; glyph < kGlyphCount; ++glyph) {
        table.U16(kGlyphlessAdvance).U16(0);
    }
    return table.Take();
}

// Every glyph is empty: each starts and ends at offset 0 of the glyph data.
std::string IndexToLocation() {
    return BigEndian().Zeros((kGlyphCount + 1) * 2).Take();
}

// A Windows Unicode map with only the closing segment: characters reach the
// glyphs by the PDF's own CID-to-glyph map, not by this one.
std::string CharacterMap() {
    return BigEndian()
        .U16(0)  // version
        .U16(1)  // one subtable
        .U16(3)
        .U16(1)
        .U32(12)
        .U16(4)   // format
        .U16(24)  // length
        .U16(0)   // language
        .U16(2)   // two segments' bytes
        .U16(2)   // search range
        .U16(0)   // entry selector
        .U16(0)   // range shift
        .U16(0xFFFF)
        .U16(0)
        .U16(0xFFFF)
        .U16(1)
        .U16(0)
        .Take();
}

std::string Naming() {
    return BigEndian().U16(0).U16(0).U16(6).Take();
}

std::string PostScript() {
    return BigEndian().U32(0x00030000).Zeros(8).U32(1).Zeros(16).Take();
}

}  // namespace

std::string GlyphlessTrueTypeFont() {
    // In tag order, as the table directory lists them. The glyph data holds
    // four bytes that no glyph uses: some readers refuse an empty table.
    const std::vector<Table> tables = {
        {"cmap", CharacterMap()},
        {"glyf", std::string(4, '\0')},
        {"head", Head()},
        {"hhea", HorizontalHeader()},
        {"hmtx", HorizontalMetrics()},
        {"loca", IndexToLocation()},
        {"maxp", MaximumProfile()},
        {"name", Naming()},
        {"post", PostScript()},
    };
    const auto count = static_cast<std::uint32_t>(tables.size());
    std::uint32_t power = 1;
    std::uint32_t log2 = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    BigEndian directory;
    directory.U32(0x00010000).U16(count).U16(power * 16).U16(log2).U16(count * 16 - power * 16);
    std::uint32_t offset = 12 + 16u * count;
    std::string body;
    std::size_t head_offset = 0;
    for (const Table& table : tables) {
        directory.U32(TagNumber(table.tag))
            .U32(CheckSum(table.data))
            .U32(offset)
            .U32(static_cast<std::uint32_t>(table.data.size()));
        if (table.tag == "head") {
            head_offset = offset;
        }
        std::string padded = table.data;
        padded.append((4 - padded.size() % 4) % 4, '\0');
        offset += static_cast<std::uint32_t>(padded.size());
        body += padded;
    }
    std::string font = directory.Take() + body;
    const std::uint32_t adjustment = 0xB1B0AFBAu - CheckSum(font);
    const std::string adjustment_bytes = BigEndian().U32(adjustment).Take();
    font.replace(head_offset + 8, 4, adjustment_bytes);
    return font;
}

}  // namespace brelvin
