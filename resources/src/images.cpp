// Draws the resource pictures: the settings icon, the manual-duplex picture,
// the error dialog background and the four states of a skinned button.
// Shapes are filled with 4 x 4 supersampling so that edges are smooth.
#include "images.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <mutex>

#include "brelvin_resource_ids.h"

namespace brelvin::resources {
namespace {

// Draws a fixed set of pictures in code and hands out their pixels as straight-alpha RGBA bytes. A
// shape pairs an inside test with a bounding box, and a paint gives the colour at a point; the
// canvas samples the shape, blends the paint over what is already there and converts the result to
// bytes at the end. Later fills cover earlier ones, so the order of calls in a drawing function
// decides what stays visible. A constant table ties ids and sizes to drawing functions, and a
// cache beside it runs the function on the first request and keeps the buffer.
struct Color {
    float r, g, b, a;
};

// Takes 0xRRGGBB and a separate alpha that is not premultiplied. Rgb(0xff8000) gives r = 1, g =
// 128 / 255 (about 0.5), b = 0 and a = 1.
constexpr Color Rgb(int hex, float alpha = 1.0f) {
    return Color{static_cast<float>((hex >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((hex >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(hex & 0xFF) / 255.0f, alpha};
}

// Clamping t makes a gradient sampled beyond its ends keep the end colour instead of running past
// it.
Color Mix(Color a, Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                 a.a + (b.a - a.a) * t};
}

using Inside = std::function<bool(float x, float y)>;
using Paint = std::function<Color(float x, float y)>;

// A shape: its inside test and a bounding box that holds all of it.
struct Shape {
    Inside inside;
    float x0, y0, x1, y1;
};

// The pixels start as transparent black because the vector value-initialises them, so areas that
// no fill touches come out with alpha 0.
class Canvas {
  public:
    Canvas(int width, int height)
        : width_(width),
          height_(height),
          pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

    // Blends `paint` over every pixel in proportion to how much of it lies
    // inside the shape.
    // Only pixels within the bounding box [x0, x1) x [y0, y1) are sampled.
    void Fill(const Inside& inside, const Paint& paint, float bx0, float by0, float bx1,
              float by1) {
        constexpr int kSamples = 4;
        // The range is clipped to the canvas, so a shape may reach outside it without indexing
        // beyond pixels_.
        const int x_begin = std::max(0, static_cast<int>(std::floor(bx0)));
        const int y_begin = std::max(0, static_cast<int>(std::floor(by0)));
        // The + 1 visits one pixel more than the box needs, and the inside test rejects it: for
        // bx1 = 10 the loop reaches pixel 10, whose first sample lies at 10.125.
        const int x_end = std::min(width_, static_cast<int>(std::ceil(bx1)) + 1);
        const int y_end = std::min(height_, static_cast<int>(std::ceil(by1)) + 1);
        for (int y = y_begin; y < y_end; ++y) {
            for (int x = x_begin; x < x_end; ++x) {
                // The 16 samples lie at 0.125, 0.375, 0.625 and 0.875 of the pixel in both
                // directions. A pixel with 8 hits gets half the paint's alpha.
                int hits = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        hits +=
                            inside(
                                static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamples,
                                static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples)
                                ? 1
                                : 0;
                    }
                }
                if (hits == 0) {
                    continue;
                }
                // The paint is asked once, at the pixel's centre, so edges are supersampled but
                // colours are not.
                Color c = paint(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                c.a *= static_cast<float>(hits) / (kSamples * kSamples);
                Over(pixels_[static_cast<std::size_t>(y * width_ + x)], c);
            }
        }
    }

    void Fill(const Shape& shape, const Paint& paint) {
        Fill(shape.inside, paint, shape.x0, shape.y0, shape.x1, shape.y1);
    }

    void Fill(const Shape& shape, Color color) {
        Fill(shape, [color](float, float) { return color; });
    }

    std::vector<std::uint8_t> Rgba() const {
        std::vector<std::uint8_t> out;
        out.reserve(pixels_.size() * 4);
        for (const Color& c : pixels_) {
            // Stored premultiplied while drawing; the library hands out
            // straight alpha.
            const float a = c.a;
            // Divides the alpha back out, with 0 for untouched pixels to avoid dividing by zero. A
            // stored 0.25 at alpha 0.5 becomes 0.5, then 127.5, and rounds to 128.
            const auto channel = [a](float v) {
                return static_cast<std::uint8_t>(
                    std::lround(std::clamp(a > 0 ? v / a : 0.0f, 0.0f, 1.0f) * 255.0f));
            };
            out.push_back(channel(c.r));
            out.push_back(channel(c.g));
            out.push_back(channel(c.b));
            out.push_back(
                static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f)));
        }
        return out;
    }

    int width() const { return width_; }
    int height() const { return height_; }

  private:
    // Source-over blending with mixed conventions: src has straight alpha and is multiplied here,
    // while dst is already premultiplied and is only scaled by what still shows through. Black at
    // alpha 0.25 over opaque white leaves r = 0.75 and a = 1.
    static void Over(Color& dst, Color src) {
        dst.r = src.r * src.a + dst.r * (1 - src.a);
        dst.g = src.g * src.a + dst.g * (1 - src.a);
        dst.b = src.b * src.a + dst.b * (1 - src.a);
        dst.a = src.a + dst.a * (1 - src.a);
    }

    int width_;
    int height_;
    std::vector<Color> pixels_;  // premultiplied
};

// Clamps the point to the rectangle inset by the radius and compares its distance to that nearest
// inset point with the radius, which rounds the corners. The radius must not exceed half the
// shorter side, because std::clamp needs a lower bound no higher than the upper one.
Shape RoundedRect(float x0, float y0, float x1, float y1, float radius) {
    return {[=](float x, float y) {
                if (x < x0 || x > x1 || y < y0 || y > y1) {
                    return false;
                }
                const float cx = std::clamp(x, x0 + radius, x1 - radius);
                const float cy = std::clamp(y, y0 + radius, y1 - radius);
                const float dx = x - cx;
                const float dy = y - cy;
                return dx * dx + dy * dy <= radius * radius;
            },
            x0, y0, x1, y1};
}

// With radius 0 the clamp returns the point itself, so the distance is 0 and everything in the
// box, edges included, is inside.
Shape Rect(float x0, float y0, float x1, float y1) {
    return RoundedRect(x0, y0, x1, y1, 0);
}

Shape Circle(float cx, float cy, float r) {
    return {[=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; },
            cx - r, cy - r, cx + r, cy + r};
}

// Points on the left of all three edges (counter-clockwise order in screen
// coordinates with y pointing down means clockwise on screen).
Shape Triangle(float ax, float ay, float bx, float by, float cx, float cy) {
    return {[=](float x, float y) {
                const auto side = [](float px, float py, float qx, float qy, float sx, float sy) {
                    return (qx - px) * (sy - py) - (qy - py) * (sx - px);
                };
                const float d1 = side(ax, ay, bx, by, x, y);
                const float d2 = side(bx, by, cx, cy, x, y);
                const float d3 = side(cx, cy, ax, ay, x, y);
                // The signs tell on which side of each edge the point lies. Only mixed signs put
                // it outside, so the corners may be given in either order, and a 0, on an edge
                // line, agrees with both signs.
                const bool has_neg = d1 < 0 || d2 < 0 || d3 < 0;
                const bool has_pos = d1 > 0 || d2 > 0 || d3 > 0;
                return !(has_neg && has_pos);
            },
            std::min({ax, bx, cx}), std::min({ay, by, cy}), std::max({ax, bx, cx}),
            std::max({ay, by, cy})};
}

// A ring segment between two radii, from angle `from` to angle `to`
// (radians, clockwise on screen, 0 pointing right).
Shape Arc(float cx, float cy, float r_inner, float r_outer, float from, float to) {
    return {[=](float x, float y) {
                const float dx = x - cx;
                const float dy = y - cy;
                const float d2 = dx * dx + dy * dy;
                if (d2 < r_inner * r_inner || d2 > r_outer * r_outer) {
                    return false;
                }
                // atan2 gives -pi to pi, so full turns are added until the angle reaches `from`.
                // For an arc from 1.12 pi to 1.80 pi, straight up is -0.5 pi, becomes 1.5 pi and
                // passes; straight right goes from 0 to 2 pi and fails. Angles are only raised, so
                // `from` must not be below -pi.
                float angle = std::atan2(dy, dx);
                while (angle < from) {
                    angle += 2 * static_cast<float>(M_PI);
                }
                return angle <= to;
            },
            cx - r_outer, cy - r_outer, cx + r_outer, cy + r_outer};
}

// The part of `a` outside `b`.
Shape Minus(Shape a, Shape b) {
    // Cutting something away can only shrink `a`, so its bounding box still holds the result.
    const float x0 = a.x0, y0 = a.y0, x1 = a.x1, y1 = a.y1;
    return {[a = std::move(a.inside), b = std::move(b.inside)](float x, float y) {
                return a(x, y) && !b(x, y);
            },
            x0, y0, x1, y1};
}

// The two ends must differ, since their distance is the divisor.
Paint VerticalGradient(float y0, float y1, Color top, Color bottom) {
    return [=](float, float y) { return Mix(top, bottom, (y - y0) / (y1 - y0)); };
}

// A sheet of paper with a folded corner and a few text lines.
void DrawSheet(Canvas& c, float x0, float y0, float w, float h, Color line_color) {
    const float fold = w * 0.22f;
    const Shape body = Minus(Rect(x0, y0, x0 + w, y0 + h),
                             Triangle(x0 + w - fold, y0, x0 + w, y0, x0 + w, y0 + fold));
    // The outline is a sheet one pixel larger on each side, painted first so that the white body
    // leaves a rim. Both corner cuts run along the same diagonal, so the rim follows the straight
    // sides and not the cut.
    c.Fill(
        Minus(Rect(x0 - 1, y0 - 1, x0 + w + 1, y0 + h + 1),
              Triangle(x0 + w - fold - 1, y0 - 1, x0 + w + 1, y0 - 1, x0 + w + 1, y0 + fold + 1)),
        Rgb(0x7d8a99));
    c.Fill(body, Rgb(0xffffff));
    // The flap fills the lower left half of the corner square, the half that the cut left as
    // paper.
    c.Fill(Triangle(x0 + w - fold, y0, x0 + w - fold, y0 + fold, x0 + w, y0 + fold), Rgb(0xd5dde6));
    for (int i = 0; i < 4; ++i) {
        // The lines start at 0.32, 0.47, 0.62 and 0.77 of the height, and the last is shorter,
        // like the end of a paragraph. The minimum of 1.5 pixels matters for small sheets: a
        // height of 34 would give only 1.36.
        const float ly = y0 + h * (0.32f + 0.15f * static_cast<float>(i));
        const float lx1 = x0 + w * (i == 3 ? 0.55f : 0.82f);
        c.Fill(Rect(x0 + w * 0.18f, ly, lx1, ly + std::max(1.5f, h * 0.04f)), line_color);
    }
}

std::vector<std::uint8_t> DrawSettingsIcon(int size) {
    Canvas c(size, size);
    // Coordinates are on a 64-unit grid, so s is 1 at size 64. The sheet reaches down to y = 38
    // and must be drawn before the body, which starts at y = 26 and hides its lower part.
    const float s = static_cast<float>(size) / 64.0f;
    // Paper being fed from the top.
    DrawSheet(c, 17 * s, 4 * s, 30 * s, 34 * s, Rgb(0x9fb3c8));
    // Scanner body with a lid line and the glass strip lit by the lamp.
    c.Fill(RoundedRect(4 * s, 26 * s, 60 * s, 58 * s, 7 * s),
           VerticalGradient(26 * s, 58 * s, Rgb(0x5b7fa6), Rgb(0x2c4766)));
    c.Fill(Rect(8 * s, 35 * s, 56 * s, 36.5f * s), Rgb(0x1f3550));
    c.Fill(RoundedRect(10 * s, 42 * s, 54 * s, 46 * s, 2 * s), Rgb(0x7fe3ff));
    c.Fill(Circle(50 * s, 52 * s, 2.2f * s), Rgb(0x79e07a));
    return c.Rgba();
}

std::vector<std::uint8_t> DrawDuplexPicture(int width, int height) {
    Canvas c(width, height);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    c.Fill(Rect(0, 0, w, h), Rgb(0xffffff, 0.0f));
    // The front sides (done) on the left, the stack turned over on the right.
    DrawSheet(c, w * 0.06f, h * 0.14f, w * 0.28f, h * 0.72f, Rgb(0x9fb3c8));
    DrawSheet(c, w * 0.66f, h * 0.14f, w * 0.28f, h * 0.72f, Rgb(0x4a8fd6));
    // A curved arrow from one to the other.
    const float cx = w * 0.5f;
    // At 200 x 120 the ring's centre is (100, 74.4), its middle radius 32 and its thickness 7.2.
    // Angles above pi lie above the centre, since y points down, so the arc passes over the top
    // from left to right.
    const float cy = h * 0.62f;
    const float r = w * 0.16f;
    const float thickness = std::max(3.0f, h * 0.06f);
    const Color accent = Rgb(0x2f7fd1);
    c.Fill(Arc(cx, cy, r - thickness / 2, r + thickness / 2, static_cast<float>(M_PI) * 1.12f,
               static_cast<float>(M_PI) * 1.80f),
           accent);
    // The head is placed around a point on the ring slightly past the arc's end at 1.80 pi, about
    // (129, 61) at 200 x 120.
    const float tip_angle = static_cast<float>(M_PI) * 1.86f;
    const float tx = cx + r * std::cos(tip_angle);
    const float ty = cy + r * std::sin(tip_angle);
    const float head = thickness * 2.2f;
    c.Fill(Triangle(tx + head * 0.2f, ty + head * 0.35f, tx - head, ty - head * 0.15f,
                    tx - head * 0.35f, ty + head * 1.0f),
           accent);
    return c.Rgba();
}

std::vector<std::uint8_t> DrawErrorBackground(int width, int height) {
    Canvas c(width, height);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    c.Fill(Rect(0, 0, w, h), VerticalGradient(0, h, Rgb(0xfdfdfe), Rgb(0xe9eef4)));
    // The warning sign sits in the left column, beside the message text.
    const float cx = w * 0.145f;
    const float top = h * 0.16f;
    const float bottom = h * 0.62f;
    // Half the triangle's base. At 370 x 150 the sign runs from y = 24 to 93 and reaches about 43
    // pixels to each side of its centre.
    const float half = (bottom - top) * 0.62f;
    // The darker, slightly larger triangle goes first and shows as a border around the yellow one.
    c.Fill(Triangle(cx, top - 2, cx + half + 2, bottom + 1.5f, cx - half - 2, bottom + 1.5f),
           Rgb(0xb8860b));
    c.Fill(Triangle(cx, top, cx + half, bottom, cx - half, bottom),
           VerticalGradient(top, bottom, Rgb(0xffd45c), Rgb(0xf0a81a)));
    // Half the width of the exclamation mark's stroke, which also sets the size of its dot, so
    // both scale with the sign.
    const float bar = (bottom - top) * 0.09f;
    c.Fill(RoundedRect(cx - bar, top + (bottom - top) * 0.30f, cx + bar,
                       top + (bottom - top) * 0.70f, bar),
           Rgb(0x3a2a00));
    c.Fill(Circle(cx, top + (bottom - top) * 0.83f, bar * 1.1f), Rgb(0x3a2a00));
    // A thin accent line along the bottom edge.
    c.Fill(Rect(0, h - 3, w, h), Rgb(0xf0a81a, 0.85f));
    return c.Rgba();
}

// Colours as 0xRRGGBB: the two ends of the face's gradient and the rim.
struct ButtonLook {
    int top;
    int bottom;
    int border;
};

std::vector<std::uint8_t> DrawButton(int width, int height, ButtonLook look) {
    Canvas c(width, height);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float radius = h * 0.22f;
    // Fills the whole button with the border colour, then lays the face 1.2 pixels further in,
    // leaving a rim of that width. The corners outside the rounding stay transparent.
    c.Fill(RoundedRect(0, 0, w, h, radius), Rgb(look.border));
    c.Fill(RoundedRect(1.2f, 1.2f, w - 1.2f, h - 1.2f, radius - 1),
           VerticalGradient(0, h, Rgb(look.top), Rgb(look.bottom)));
    return c.Rgba();
}

// One row of the picture table. `draw` must return width * height * 4 bytes, because the size is
// handed to callers from here and not from the buffer.
struct PictureSpec {
    std::uint32_t id;
    bool is_icon;
    int width;
    int height;
    std::vector<std::uint8_t> (*draw)(int width, int height);
};

// Passes on the width alone and so yields a square picture; an icon's row in the table needs equal
// width and height.
std::vector<std::uint8_t> DrawIcon(int width, int /*height*/) {
    return DrawSettingsIcon(width);
}

// The colours are template arguments so that each look becomes a plain function whose address fits
// PictureSpec::draw.
template <int Top, int Bottom, int Border>
std::vector<std::uint8_t> DrawButtonLook(int width, int height) {
    return DrawButton(width, height, {Top, Bottom, Border});
}

// The error dialog is 185 x 75 dialog units; two pixels a unit keeps the
// picture sharp when it is stretched over the window.
constexpr PictureSpec kSpecs[] = {
    {IDI_SETTINGS, true, 64, 64, DrawIcon},
    {IDB_DUPLEX_PICTURE, false, 200, 120, DrawDuplexPicture},
    {IDB_ERROR_BACKGROUND, false, 370, 150, DrawErrorBackground},
    {IDB_BUTTON_PRESSED, false, 100, 28, DrawButtonLook<0xc3d4e7, 0xe1eaf4, 0x4a78a8>},
    {IDB_BUTTON_DISABLED, false, 100, 28, DrawButtonLook<0xf0f0f0, 0xe6e6e6, 0xc4c4c4>},
    {IDB_BUTTON_NORMAL, false, 100, 28, DrawButtonLook<0xf7f9fc, 0xdce5ef, 0x8ea5bd>},
    {IDB_BUTTON_HOVER, false, 100, 28, DrawButtonLook<0xeef6ff, 0xcde2f8, 0x3f86d3>},
};
constexpr std::size_t kPictureCount = std::size(kSpecs);

}  // namespace

std::size_t PictureCount() {
    return kPictureCount;
}

// The index is not checked and must be below PictureCount().
PictureInfo PictureAt(std::size_t index) {
    const PictureSpec& spec = kSpecs[index];
    return {spec.id, spec.is_icon, spec.width, spec.height};
}

// The index must be below PictureCount(). The buffer is not changed once drawn, so the pointer
// stays valid until the library is unloaded.
const std::uint8_t* PicturePixels(std::size_t index) {
    static std::once_flag drawn[kPictureCount];
    static std::vector<std::uint8_t> pixels[kPictureCount];
    // Each picture has its own flag, so threads asking for the same one wait for a single drawing.
    // If drawing throws, the flag stays unset and the next call tries again.
    std::call_once(drawn[index], [index] {
        pixels[index] = kSpecs[index].draw(kSpecs[index].width, kSpecs[index].height);
    });
    return pixels[index].data();
}

}  // namespace brelvin::resources
