// The pictures of the simulated device, drawn line by line so that no page
// is ever held whole (but one that comes sideways: its lines are the
// upright page's columns, so that page is drawn first). Every page but the blank one carries its
// number (the order in which it was scanned) in large digits at the top right, so tests and users
// can tell the pages apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim_code.h"
#include "sim_config.h"
#include "sim_letter.h"

namespace brelvin::sim {

class PageRenderer {
  public:
    // `lines` is the page's height, which a turned page needs;
    // `clockwise_turn` (0, 90 or 180 degrees) how it comes turned.
    PageRenderer(Picture picture, std::int32_t page_number, std::int32_t pixels_per_line,
                 std::int32_t x_dpi, std::int32_t y_dpi, std::int32_t lines = 0,
                 std::int32_t clockwise_turn = 0);
    ~PageRenderer();

    // The sheet lies turned `degrees` clockwise on the glass (before the
    // first line is read).
    void LieAskew(double degrees) { skew_degrees_ = degrees; }
    // A coded sheet's code text (before the first line is read).
    void BearCode(const std::string& text);

    // Writes line `y` (0 = top) in the device's format for `color_mode`:
    // 0 one bit a pixel (most significant bit first, 0 = black), 1 grey,
    // 2 red-green-blue. `out` holds (pixels x bits + 7) / 8 bytes.
    void RenderLine(std::int32_t y, std::int32_t color_mode, std::uint8_t* out);

    // The colour of line `y` as red-green-blue triples.
    const std::vector<std::uint8_t>& RenderRgb(std::int32_t y);

  private:
    struct Rgb {
        std::uint8_t r, g, b;
    };
    void FillSpan(std::int32_t x0, std::int32_t x1, Rgb color);
    void DrawDocument(std::int32_t y);
    void DrawPhoto(std::int32_t y);
    void DrawStripes();
    void DrawPageNumber(std::int32_t y);
    const std::vector<std::uint8_t>& RenderUpright(std::int32_t y);
    const std::vector<std::uint8_t>& RenderSideways(std::int32_t y);
    const std::vector<std::uint8_t>& RenderAskew(std::int32_t y);
    void DrawCode(std::int32_t y);
    void DrawEmptySheet(std::int32_t y);
    void DrawLetter(std::int32_t y);
    void DrawPencilNote(std::int32_t y);
    std::int32_t Mx(double mm) const;  // millimetres to pixels across
    std::int32_t My(double mm) const;  // millimetres to pixels down

    Picture picture_;
    std::int32_t page_number_;
    std::int32_t width_;
    std::int32_t x_dpi_;
    std::int32_t y_dpi_;
    std::int32_t lines_;
    std::int32_t turn_;
    std::vector<std::uint8_t> rgb_;
    // A sideways page as it reads upright, red-green-blue: as many rows of
    // `lines_` pixels as the page is wide. Drawn on its first line.
    std::vector<std::uint8_t> upright_page_;
    std::unique_ptr<LetterInk> letter_;
    double skew_degrees_ = 0;
    std::string code_text_;
    QrCode code_;
};

}  // namespace brelvin::sim
