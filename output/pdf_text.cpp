/*
 * Formats numbers for PDF syntax and rounds lengths up to whole points, independent of locale.
 */
#include "output/pdf_text.h"

#include <charconv>

namespace brelvin {

std::string FixedTwoDecimals(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

std::int64_t PointsToHold(std::int64_t pixels, std::int64_t dpi) {
    // At 300 dpi, 2480 pixels are 595.2 points and give 596; 2550 give exactly 612.
    return (pixels * 72 + dpi - 1) / dpi;
}

bool TenDigits(std::uint64_t value, std::string* out) {
    if (value > 9999999999ull) {
        return false;
    }
    std::string digits = std::to_string(value);
    *out = std::string(10 - digits.size(), '0') + digits;
    return true;
}

}  // namespace brelvin
