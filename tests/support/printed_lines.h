// Lines of "words" as the tests' devices print them on a sheet: black
// blocks as high as a 12 pt line's letters, of varying widths, a line every
// 8 mm from 30 mm down to 230 mm; enough lines for a skew search, and no
// font to draw. A sheet may lie askew on the glass, turned about its
// centre: InkAt answers for a point of the glass.
#pragma once

#include <cmath>

namespace brelvin::test {

struct PrintedSheet {
    double width_mm = 210;
    double height_mm = 297;
    double clockwise_degrees = 0;  // how the sheet lies on the glass

    // Whether the glass's point (x, y) in millimetres from its top left is
    // ink of the sheet.
    bool InkAt(double x_mm, double y_mm) const {
        const double radians = clockwise_degrees * 3.14159265358979323846 / 180.0;
        const double cx = width_mm / 2;
        const double cy = height_mm / 2;
        const double dx = x_mm - cx;
        const double dy = y_mm - cy;
        // Turned back onto the sheet.
        const double sx = cx + dx * std::cos(radians) + dy * std::sin(radians);
        const double sy = cy - dx * std::sin(radians) + dy * std::cos(radians);
        if (sy < 30 || sy > 232 || sx < 25 || sx > 185) {
            return false;
        }
        const double line = (sy - 30) / 8;
        if (line - std::floor(line) > 2.5 / 8) {
            return false;  // between the lines
        }
        // Words of 6 to 21 mm with 3 mm between them, shifted on each line.
        const int row = static_cast<int>(line);
        double left = 25 + (row % 3) * 4.0;
        for (int word = 0; left < 185; ++word) {
            const double width = 6 + ((row * 7 + word * 5) % 16);
            if (sx >= left && sx < left + width) {
                return true;
            }
            left += width + 3;
        }
        return false;
    }
};

}  // namespace brelvin::test
