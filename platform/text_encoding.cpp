// UTF-8 / UTF-16 conversion without locale dependence.
#include "platform/text_encoding.h"

#include <cstdint>

namespace brelvin::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point starting at `i`; advances `i` past it. Overlong
// forms, surrogates and values above U+10FFFF count as invalid.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
    // The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and
    // pass the ASCII test below. Callers must pass i below s.size(), as the lead byte is read
    // unchecked.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte gives the number of continuation bytes, the first payload bits and the
    // smallest value that needs this length.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    std::size_t k = i + 1;
    for (int n = 0; n < extra; ++n, ++k) {
        // The offending byte is not consumed, so it is decoded next: E2 82 41 gives one
        // replacement, then "A". At least the lead byte is passed, so callers' loops always
        // advance.
        if (k >= s.size() || (byte(k) & 0xC0) != 0x80) {
            i = k;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    i = k;
    // Checked only after the whole sequence is consumed, so the overlong C0 80 gives one
    // replacement, not two.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return kReplacement;
    }
    return cp;
}

// Does not reject surrogates or values above U+10FFFF; the caller must pass valid code points.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char AsciiUpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no UTF-16 unit comes from less than one byte.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = DecodeUtf8(utf8, i);
        if (cp >= 0x10000) {
            // The 20 bits left after the subtraction are split ten and ten: U+1F600 gives 0xF600,
            // hence D83D and DE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

bool SurvivesUtf16(std::string_view utf8) {
    // A lone FF comes back as EF BF BD and fails, while a U+FFFD properly encoded in the input
    // passes.
    return Utf16ToUtf8(Utf8ToUtf16(utf8)) == utf8;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // The bounds test precedes the look at the next unit, so a high surrogate at the end falls
        // to the replacement branch.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        // Invalid sequences count as one unit, so the sum equals the length of Utf8ToUtf16's
        // result.
        units += DecodeUtf8(utf8, i) >= 0x10000 ? 2u : 1u;
    }
    return units;
}

std::string TruncateToUtf16Units(std::string_view utf8, std::size_t max_units) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t next = i;
        const std::size_t need = DecodeUtf8(utf8, next) >= 0x10000 ? 2 : 1;
        // Stops before i moves, so the cut falls between characters. With a limit of 2, "a",
        // U+1F600, "b" gives "a": the pair would reach 3, and the later "b" is not tried. Invalid
        // bytes in the prefix are copied unchanged.
        if (units + need > max_units) {
            break;
        }
        units += need;
        i = next;
    }
    return std::string(utf8.substr(0, i));
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = AsciiUpperChar(c);
    }
    return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Equal sizes also keep b[i] in range below.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpperChar(a[i]) != AsciiUpperChar(b[i])) {
            return false;
        }
    }
    return true;
}

std::string EscapeXml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Each input character is handled once, so inserted ampersands stay intact, but text that is
    // already escaped gets escaped again.
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is
                // signed and would be dropped.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
                    escaped += c;
                }
        }
    }
    return escaped;
}

}  // namespace brelvin::platform
