// Whether a page reads the right way up, by Tesseract's orientation
// detection (its "osd" data: Debian's tesseract-ocr-osd). One detector is
// one engine, for one thread at a time, as with PageRecognizer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imaging/bmp_image.h"

namespace tesseract {
class TessBaseAPI;
}

namespace brelvin {

// How sure the detection must be before a page is turned (Tesseract calls
// 15 reasonably confident): a page turned wrongly is worse than one left
// as it came.
inline constexpr float kOrientationConfidence = 10.0F;

class OrientationDetector {
  public:
    // Null with `error` saying why (the data not installed: its package).
    static std::unique_ptr<OrientationDetector> Create(std::string* error);
    ~OrientationDetector();
    OrientationDetector(const OrientationDetector&) = delete;
    OrientationDetector& operator=(const OrientationDetector&) = delete;

    // How far the page as scanned is turned clockwise from upright: 0, 90,
    // 180 or 270 degrees; nullopt when the page has too little text to
    // tell, or the detection is less sure than kOrientationConfidence.
    std::optional<std::int32_t> ClockwiseTurn(const BmpImage& page, std::int32_t dpi);

  private:
    explicit OrientationDetector(std::unique_ptr<tesseract::TessBaseAPI> engine);
    std::unique_ptr<tesseract::TessBaseAPI> engine_;
};

}  // namespace brelvin
