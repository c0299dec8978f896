// Conversions between UTF-8, which the program uses for all text, and UTF-16,
// which stored records and length limits are defined in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brelvin::platform {

// Invalid UTF-8 sequences become U+FFFD, so the result is always well formed.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when `utf8` is well-formed UTF-8 that a UTF-16 field holds exactly
// (it reads back as the same bytes): a name that is not cannot be stored
// in the settings record without becoming another name.
[[nodiscard]] bool SurvivesUtf16(std::string_view utf8);

// Number of UTF-16 code units the text needs (limits of fixed UTF-16 buffers
// are stated in these units).
std::size_t Utf16Length(std::string_view utf8);

// The longest prefix of `utf8` that fits in `max_units` UTF-16 units, never
// splitting a character.
std::string TruncateToUtf16Units(std::string_view utf8, std::size_t max_units);

// ASCII-only upper-casing and case-insensitive comparison; non-ASCII bytes are
// left alone, which matches how the command words and ini names are compared.
std::string AsciiUpper(std::string_view text);
[[nodiscard]] bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Text with &, <, >, " and ' escaped, and control characters that XML 1.0
// cannot carry left out.
std::string EscapeXml(std::string_view text);

}  // namespace brelvin::platform
