/*
 * Draws a simulated page one line at a time, as RGB in the shared buffer rgb_, and packs the line
 * into the colour mode asked for. RenderLine calls RenderRgb, which picks the askew, sideways,
 * upside-down or upright path; the upright path whitens the line and lets the picture's own
 * drawing method paint over it. The askew and sideways paths need pixels from many rows, so they
 * first draw the whole page with a second renderer and keep it in upright_page_. A code or a skew
 * therefore has to be set before the first line. A returned line lasts until the next one is
 * rendered.
 */
#include "sim_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "line_packing.h"
#include "pixels/grey_level.h"

namespace brelvin::sim {
namespace {

// A small deterministic hash for word lengths.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b) {
    // Unsigned arithmetic wraps by definition, so the same inputs give the same words on every
    // run. The right shifts carry high bits down to the low ones.
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Segments a..g of a seven-segment digit, as bits 0..6.
constexpr std::uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                             0x6D, 0x7D, 0x07, 0x7F, 0x6F};

}  // namespace

// A resolution of zero or less counts as 300 dpi, and a negative width gives an empty line buffer.
// A turn is dropped when the page has no lines, since turning needs the page's height.
PageRenderer::PageRenderer(Picture picture, std::int32_t page_number, std::int32_t pixels_per_line,
                           std::int32_t x_dpi, std::int32_t y_dpi, std::int32_t lines,
                           std::int32_t clockwise_turn)
    : picture_(picture),
      page_number_(page_number),
      width_(pixels_per_line),
      x_dpi_(x_dpi > 0 ? x_dpi : 300),
      y_dpi_(y_dpi > 0 ? y_dpi : 300),
      lines_(lines),
      turn_(lines > 0 ? clockwise_turn : 0),
      rgb_(static_cast<std::size_t>(std::max(pixels_per_line, 0)) * 3) {
    if (picture_ == Picture::kLetter || picture_ == Picture::kFullPage) {
        std::string error;
        letter_ =
            LetterInk::Draw(width_, x_dpi_, y_dpi_,
                            picture_ == Picture::kLetter ? kLetterLayout : kFullPageLayout, &error);
        if (letter_ == nullptr) {
            // The page comes empty; the test that asked for the letter says so.
            std::fprintf(stderr, "sim: %s\n", error.c_str());
        }
    }
}

PageRenderer::~PageRenderer() = default;

// The text is kept beside the finished code because RenderAskew draws the sheet with a second
// renderer, which has to make the code again.
void PageRenderer::BearCode(const std::string& text) {
    code_text_ = text;
    std::string error;
    code_ = MakeQrCode(text, &error);
    if (code_.size == 0) {
        // The sheet comes empty; the test that asked for the code says so.
        std::fprintf(stderr, "sim: %s\n", error.c_str());
    }
}

void PageRenderer::DrawCode(std::int32_t y) {
    // A code 40 mm square, 30 mm from the top, in the middle across: as
    // separator sheets are printed.
    if (code_.size == 0) {
        return;
    }
    const std::int32_t side = Mx(40.0);
    const std::int32_t left = (width_ - side) / 2;
    const std::int32_t top = My(30.0);
    const std::int32_t high = My(40.0);
    if (y < top || y >= top + high || side <= 0 || high <= 0) {
        return;
    }
    // Scales the page row down to a module row: with 29 modules over 472 pixels, row 100 falls in
    // module 100 * 29 / 472 = 6. As y is below top + high, the result stays below code_.size.
    const std::int32_t row = (y - top) * code_.size / high;
    // On a page narrower than the code, left is negative; the loop then starts at 0 while columns
    // still count from left, so the code is cropped and not shifted.
    for (std::int32_t x = std::max(left, 0); x < std::min(left + side, width_); ++x) {
        const std::int32_t column = (x - left) * code_.size / side;
        if (code_.modules[static_cast<std::size_t>(row * code_.size + column)] != 0) {
            std::uint8_t* p = rgb_.data() + static_cast<std::size_t>(x) * 3;
            p[0] = p[1] = p[2] = 20;
        }
    }
}

const std::vector<std::uint8_t>& PageRenderer::RenderAskew(std::int32_t y) {
    const auto width = static_cast<std::size_t>(std::max(width_, 0));
    const auto lines = static_cast<std::size_t>(std::max(lines_, 0));
    // The second renderer gets the turn but no skew, so its RenderRgb does not come back here. The
    // sheet is thus turned first and skewed afterwards.
    if (upright_page_.empty()) {
        PageRenderer upright(picture_, page_number_, width_, x_dpi_, y_dpi_, lines_, turn_);
        if (picture_ == Picture::kCodedSheet) {
            upright.BearCode(code_text_);
        }
        upright_page_.resize(width * lines * 3);
        // Each row is copied at once, because the next RenderRgb overwrites the buffer it came
        // from.
        for (std::size_t row = 0; row < lines; ++row) {
            std::memcpy(upright_page_.data() + row * width * 3,
                        upright.RenderRgb(static_cast<std::int32_t>(row)).data(), width * 3);
        }
    }
    // The glass's pixel (x, y) sees the sheet's point turned back about the
    // centre, taken between its four neighbours; beyond the sheet is the
    // white lid.
    const double radians = skew_degrees_ * 3.14159265358979323846 / 180.0;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    // Pixels sit at whole coordinates, so the middle of 2550 of them is 1274.5.
    const double cx = (static_cast<double>(width_) - 1) / 2;
    const double cy = (static_cast<double>(lines_) - 1) / 2;
    const double dy = y - cy;
    for (std::int32_t x = 0; x < width_; ++x) {
        const double dx = x - cx;
        // Works backwards from glass to sheet, so no glass pixel is left without a value. At 3
        // degrees, a pixel 1000 to the right of the centre sees a point 998.6 to the right and
        // 52.3 higher on the sheet: the sheet's right side has sunk, which is a clockwise turn.
        const double sx = cx + dx * cosine + dy * sine;
        const double sy = cy - dx * sine + dy * cosine;
        std::uint8_t* out = rgb_.data() + static_cast<std::size_t>(x) * 3;
        // floor and not a plain cast: a cast would take -0.5 to 0 and count a point outside the
        // sheet as inside.
        const auto x0 = static_cast<std::int64_t>(std::floor(sx));
        const auto y0 = static_cast<std::int64_t>(std::floor(sy));
        // The blend below also reads the right and lower neighbours, so a point in the last column
        // or row counts as beyond the sheet.
        if (x0 < 0 || y0 < 0 || x0 + 1 >= width_ || y0 + 1 >= lines_) {
            out[0] = out[1] = out[2] = 255;
            continue;
        }
        const double fx = sx - static_cast<double>(x0);
        const double fy = sy - static_cast<double>(y0);
        const std::uint8_t* p00 =
            upright_page_.data() +
            (static_cast<std::size_t>(y0) * width + static_cast<std::size_t>(x0)) * 3;
        const std::uint8_t* p10 = p00 + 3;
        const std::uint8_t* p01 = p00 + width * 3;
        const std::uint8_t* p11 = p01 + 3;
        // Blends along both rows by fx, then between them by fy. With 255 and 20 as neighbours and
        // fx 0.25, the row gives 196.25. A blend stays between its inputs, so it fits a byte.
        for (int c = 0; c < 3; ++c) {
            const double top = p00[c] + (p10[c] - p00[c]) * fx;
            const double bottom = p01[c] + (p11[c] - p01[c]) * fx;
            out[c] = static_cast<std::uint8_t>(std::lround(top + (bottom - top) * fy));
        }
    }
    return rgb_;
}

// Drops the fraction: 40 mm at 300 dpi is 472.4, so 472. A small length can come out as 0, which
// is why callers put a floor of 1 under strokes and divisors.
std::int32_t PageRenderer::Mx(double mm) const {
    return static_cast<std::int32_t>(mm * x_dpi_ / 25.4);
}

std::int32_t PageRenderer::My(double mm) const {
    return static_cast<std::int32_t>(mm * y_dpi_ / 25.4);
}

// Paints x0 up to but not including x1. Both ends are clipped to the page, so callers may pass
// spans that reach past it; an empty span paints nothing.
void PageRenderer::FillSpan(std::int32_t x0, std::int32_t x1, Rgb color) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_);
    for (std::int32_t x = x0; x < x1; ++x) {
        std::uint8_t* p = rgb_.data() + static_cast<std::size_t>(x) * 3;
        p[0] = color.r;
        p[1] = color.g;
        p[2] = color.b;
    }
}

void PageRenderer::DrawPageNumber(std::int32_t y) {
    const std::int32_t top = My(12);
    const std::int32_t height = My(26);
    if (y < top || y >= top + height) {
        return;
    }
    const std::string digits = std::to_string(page_number_);
    const std::int32_t digit_w = Mx(14);
    const std::int32_t gap = Mx(4);
    const std::int32_t t = std::max(1, Mx(3));
    const std::int32_t right = width_ - Mx(12);
    // Right-aligned; the last gap is added back, as nothing follows the last digit. For page 12 at
    // 300 dpi and width 2550, right is 2409 and left is 2409 - 2 * 212 + 47 = 2032, so the second
    // digit ends at 2409.
    const std::int32_t left =
        right - static_cast<std::int32_t>(digits.size()) * (digit_w + gap) + gap;
    const std::int32_t row = y - top;
    const std::int32_t mid = height / 2;
    const Rgb ink{20, 20, 20};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::uint8_t seg = kDigitSegments[digits[i] - '0'];
        const std::int32_t x0 = left + static_cast<std::int32_t>(i) * (digit_w + gap);
        const std::int32_t x1 = x0 + digit_w;
        const bool upper = row < mid;
        if ((seg & 0x01) && row < t)
            FillSpan(x0, x1, ink);  // a
        // Splits the thickness about the middle without losing a row when it is odd: 35 gives 17
        // rows above mid and 18 from mid on.
        if ((seg & 0x40) && row >= mid - t / 2 && row < mid + (t + 1) / 2)
            FillSpan(x0, x1, ink);  // g
        if ((seg & 0x08) && row >= height - t)
            FillSpan(x0, x1, ink);  // d
        if ((seg & 0x02) && upper)
            FillSpan(x1 - t, x1, ink);  // b
        if ((seg & 0x04) && !upper)
            FillSpan(x1 - t, x1, ink);  // c
        if ((seg & 0x20) && upper)
            FillSpan(x0, x0 + t, ink);  // f
        if ((seg & 0x10) && !upper)
            FillSpan(x0, x0 + t, ink);  // e
    }
}

void PageRenderer::DrawDocument(std::int32_t y) {
    const std::int32_t margin = Mx(20);
    // Title band.
    if (y >= My(14) && y < My(24)) {
        FillSpan(margin, width_ / 2, {30, 60, 110});
    }
    // A photo with a sun.
    const std::int32_t px0 = margin;
    const std::int32_t px1 = margin + Mx(70);
    const std::int32_t py0 = My(32);
    const std::int32_t py1 = My(72);
    if (y >= py0 && y < py1) {
        const std::int32_t sun_x = px0 + Mx(52);
        const std::int32_t sun_y = py0 + My(12);
        const std::int32_t sun_r = Mx(8);
        const std::int32_t dy = y - sun_y;
        for (std::int32_t x = std::max(px0, 0); x < std::min(px1, width_); ++x) {
            std::uint8_t* p = rgb_.data() + static_cast<std::size_t>(x) * 3;
            const std::int32_t dx = x - sun_x;
            if (dx * dx + dy * dy <= sun_r * sun_r) {
                p[0] = 250;
                p[1] = 210;
                p[2] = 60;
                continue;
            }
            // u and v run from 0 to 254 across the photo whatever its size in pixels, which keeps
            // the colour sums below within a byte: the largest blue is 230, the largest green 183
            // on the ground and 213 in the sky.
            const std::int32_t u = (x - px0) * 255 / std::max(1, px1 - px0);
            const std::int32_t v = (y - py0) * 255 / std::max(1, py1 - py0);
            // The horizon sinks to the right: the ground starts below v = 170 at the left edge and
            // below 170 + 254 * 254 / 1200 = 223 at the right.
            const bool ground = v > 170 + (u * u) / 1200;
            p[0] = static_cast<std::uint8_t>(ground ? 40 + u / 5 : 90 + v / 4);
            p[1] = static_cast<std::uint8_t>(ground ? 120 + v / 4 : 150 + v / 4);
            p[2] = static_cast<std::uint8_t>(ground ? 50 : 230 - u / 6);
        }
    }
    // Lines of words.
    const std::int32_t line_pitch = std::max(1, My(7));
    const std::int32_t text_top = My(82);
    const std::int32_t text_bottom = My(270);
    if (y >= text_top && y < text_bottom) {
        const std::int32_t line_no = (y - text_top) / line_pitch;
        if ((y - text_top) % line_pitch < std::max(1, My(3))) {
            std::int32_t x = margin;
            const std::int32_t right = width_ - margin;
            const std::int32_t line_end =
                line_no % 9 == 8 ? margin + (right - margin) * 2 / 5 : right;  // paragraph ends
            // The word lengths depend on the text line, the page and the word's index, not on y,
            // so all rows of a text line repeat them and the words come out as solid bars.
            for (std::uint32_t word = 0; x < line_end; ++word) {
                // The remainder is 0 to 21, so a word is 4 to 25 mm long; the last one is cut at
                // the line's end.
                const std::int32_t length =
                    Mx(4 +
                       static_cast<double>(Hash(static_cast<std::uint32_t>(line_no) +
                                                    static_cast<std::uint32_t>(page_number_) * 977u,
                                                word) %
                                           22));
                FillSpan(x, std::min(x + length, line_end), {45, 45, 50});
                x += length + Mx(2.5);
            }
        }
    }
}

void PageRenderer::DrawPhoto(std::int32_t y) {
    for (std::int32_t x = 0; x < width_; ++x) {
        std::uint8_t* p = rgb_.data() + static_cast<std::size_t>(x) * 3;
        const std::int32_t u = x * 255 / std::max(1, width_);
        // The mask lets the gradient start over on a page longer than 297 mm, where the value
        // would pass 255.
        const std::int32_t v = (y * 255 / std::max(1, My(297))) & 0xFF;
        p[0] = static_cast<std::uint8_t>(u);
        p[1] = static_cast<std::uint8_t>(v);
        p[2] = static_cast<std::uint8_t>(255 - (u + v) / 2);
    }
}

void PageRenderer::DrawStripes() {
    // Red, green, blue, black and white, left to right: shows colour order
    // and black-and-white polarity at a glance.
    const Rgb colors[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {255, 255, 255}};
    // Multiplying before dividing makes neighbouring stripes share an edge, so no column is left
    // out when the width is not a multiple of 5.
    for (std::int32_t i = 0; i < 5; ++i) {
        FillSpan(width_ * i / 5, width_ * (i + 1) / 5, colors[i]);
    }
}

void PageRenderer::DrawEmptySheet(std::int32_t y) {
    // Paper a little below white with a grain the same on every run, a lone
    // dark speck in about ten thousand pixels, and the shadow the scanner
    // sees along the sheet's left and top edges.
    const std::int32_t shadow_x = std::max(1, Mx(3));
    const std::int32_t shadow_y = std::max(1, My(2));
    for (std::int32_t x = 0; x < width_; ++x) {
        // Built from the position and page alone, with no running state, so a line looks the same
        // in whatever order lines are drawn, and pages differ.
        auto hash = static_cast<std::uint32_t>(x) * 73856093u ^
                    static_cast<std::uint32_t>(y) * 19349663u ^
                    static_cast<std::uint32_t>(page_number_) * 83492791u;
        hash ^= hash >> 13;
        hash *= 0x5bd1e995u;
        hash ^= hash >> 15;
        auto grey = static_cast<std::uint8_t>(226 + (hash & 15));
        // Takes the bits above the lowest eight, while the grain uses the lowest four, so specks
        // are not tied to one shade of grain.
        if ((hash >> 8) % 10000 == 0) {
            grey = 50;
        }
        if (x < shadow_x || y < shadow_y) {
            grey = static_cast<std::uint8_t>(70 + (x + y) % 40);
        }
        std::uint8_t* p = rgb_.data() + static_cast<std::size_t>(x) * 3;
        p[0] = p[1] = p[2] = grey;
    }
}

void PageRenderer::DrawPencilNote(std::int32_t y) {
    // Three pencilled words in the middle of the sheet: light grey strokes
    // of a third of a millimetre, waving as handwriting does.
    const std::int32_t baseline = My(140);
    const std::int32_t thickness = std::max(1, Mx(0.35));
    const Rgb pencil{150, 150, 150};
    for (int word = 0; word < 3; ++word) {
        const std::int32_t x0 = Mx(60.0 + 30.0 * word);
        const std::int32_t x1 = x0 + Mx(24);
        for (std::int32_t x = x0; x < x1 && x < width_; ++x) {
            // The distance in mm times 1.3 is the angle, so a wave is about 4.8 mm long and a 24
            // mm word holds about five, each swinging 2.5 mm either way at any resolution.
            const double wave = std::sin((x - x0) * 25.4 / x_dpi_ * 1.3) * My(2.5);
            const std::int32_t stroke_y = baseline + static_cast<std::int32_t>(wave);
            if (y >= stroke_y && y < stroke_y + thickness) {
                FillSpan(x, x + 1, pencil);
            }
        }
    }
}

void PageRenderer::DrawLetter(std::int32_t y) {
    if (letter_ == nullptr) {
        return;
    }
    for (std::int32_t x = 0; x < width_; ++x) {
        const std::uint8_t ink = letter_->Coverage(x, y);
        if (ink != 0) {
            // Full ink gives 255 - 235 = 20, the dark of the page numbers; ink 128 gives 138, so
            // the letters keep their smooth edges.
            const auto grey = static_cast<std::uint8_t>(255 - ink * 235 / 255);
            std::uint8_t* p = rgb_.data() + static_cast<std::size_t>(x) * 3;
            p[0] = p[1] = p[2] = grey;
        }
    }
}

const std::vector<std::uint8_t>& PageRenderer::RenderRgb(std::int32_t y) {
    // Skew comes before the turns because RenderAskew's second renderer applies the turn itself;
    // turning here as well would do it twice.
    if (skew_degrees_ != 0 && lines_ > 0) {
        return RenderAskew(y);
    }
    if (turn_ == 90) {
        return RenderSideways(y);
    }
    if (turn_ != 180) {
        return RenderUpright(y);
    }
    // The row that is y from the bottom, read from its right end.
    RenderUpright(lines_ - 1 - y);
    // Swaps whole pixels and not bytes, which would reverse red and blue. Of five pixels, 0 and 4,
    // then 1 and 3 change places and the middle one stays.
    for (std::size_t left = 0, right = static_cast<std::size_t>(width_) - 1;
         width_ > 0 && left < right; ++left, --right) {
        std::swap_ranges(rgb_.begin() + static_cast<std::ptrdiff_t>(3 * left),
                         rgb_.begin() + static_cast<std::ptrdiff_t>(3 * left + 3),
                         rgb_.begin() + static_cast<std::ptrdiff_t>(3 * right));
    }
    return rgb_;
}

const std::vector<std::uint8_t>& PageRenderer::RenderSideways(std::int32_t y) {
    const auto across = static_cast<std::size_t>(lines_);
    const auto rows = static_cast<std::size_t>(std::max(width_, 0));
    if (upright_page_.empty()) {
        // The sheet as it reads: as wide as the glass is long.
        PageRenderer upright(picture_, page_number_, lines_, y_dpi_, x_dpi_, width_);
        upright_page_.resize(rows * across * 3);
        for (std::size_t row = 0; row < rows; ++row) {
            std::memcpy(upright_page_.data() + row * across * 3,
                        upright.RenderRgb(static_cast<std::int32_t>(row)).data(), across * 3);
        }
    }
    if (y < 0 || y >= lines_) {
        std::memset(rgb_.data(), 255, rgb_.size());
        return rgb_;
    }
    // Turned a quarter clockwise, the glass's line y is the sheet's column
    // y, read from the sheet's bottom up.
    for (std::size_t x = 0; x < rows; ++x) {
        // With 2550 rows, the glass's pixel (0, 0) comes from row 2549, column 0: the sheet's
        // bottom left corner lands at the top left.
        std::memcpy(
            rgb_.data() + 3 * x,
            upright_page_.data() + ((rows - 1 - x) * across + static_cast<std::size_t>(y)) * 3, 3);
    }
    return rgb_;
}

// The line is whitened first because several drawing methods paint ink alone and would leave the
// previous line showing. Cases that return carry no page number; photo and document break out to
// get one.
const std::vector<std::uint8_t>& PageRenderer::RenderUpright(std::int32_t y) {
    std::memset(rgb_.data(), 255, rgb_.size());
    switch (picture_) {
        case Picture::kBlank:
            return rgb_;
        case Picture::kEmptySheet:
            DrawEmptySheet(y);
            return rgb_;
        case Picture::kPencilNote:
            // The sheet fills the whole line, so the note has to be drawn after it.
            DrawEmptySheet(y);
            DrawPencilNote(y);
            return rgb_;
        case Picture::kLetter:
        case Picture::kFullPage:
            DrawLetter(y);
            return rgb_;
        case Picture::kStripes:
            DrawStripes();
            return rgb_;
        case Picture::kCodedSheet:
            DrawCode(y);
            return rgb_;
        case Picture::kPhoto:
            DrawPhoto(y);
            break;
        case Picture::kDocument:
            DrawDocument(y);
            break;
    }
    DrawPageNumber(y);
    return rgb_;
}

// Mode 2 is the RGB line as it stands, three bytes a pixel; for the other modes PackLine fetches
// pixels by x, as colour or as a grey level. out must have room for the packed line, which is not
// checked here.
void PageRenderer::RenderLine(std::int32_t y, std::int32_t color_mode, std::uint8_t* out) {
    const std::vector<std::uint8_t>& rgb = RenderRgb(y);
    if (color_mode == 2) {
        std::memcpy(out, rgb.data(), rgb.size());
        return;
    }
    drivers::PackLine(
        color_mode, width_, width_,
        [&](std::int32_t x, std::uint8_t* pixel) {
            std::memcpy(pixel, rgb.data() + static_cast<std::size_t>(x) * 3, 3);
        },
        [&](std::int32_t x) {
            const std::uint8_t* p = rgb.data() + static_cast<std::size_t>(x) * 3;
            return pixels::GreyLevel(p[0], p[1], p[2]);
        },
        out);
}

}  // namespace brelvin::sim
