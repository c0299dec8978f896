// Numbers in PDF text, written the same in every locale ("595.20", never
// "595,20").
#pragma once

#include <cstdint>
#include <string>

namespace brelvin {

// A number with exactly two decimals, like printf's "%.2f" in the C locale.
std::string FixedTwoDecimals(double value);

// The whole points of a page side that holds `pixels` at `dpi` whole: the
// side's length in points rounded up (a page box rounded down would cut
// off the top rows of an image drawn at its exact size).
std::int64_t PointsToHold(std::int64_t pixels, std::int64_t dpi);

// A non-negative number as ten digits with leading zeros (cross-reference
// offsets); false when it needs more than ten.
[[nodiscard]] bool TenDigits(std::uint64_t value, std::string* out);

}  // namespace brelvin
