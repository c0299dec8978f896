// The words on a scanned page, found by Tesseract (libtesseract's C++ API,
// in this process): their text, their boxes and the line each belongs to,
// in reading order. One recognizer is one engine, for one thread at a time;
// recognising pages side by side takes one recognizer each. Tesseract's own
// OpenMP threads are kept to one by OMP_THREAD_LIMIT=1, which OpenMP reads
// when its library loads: whoever loads this one sets it before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/bmp_image.h"
#include "ocr/recognized_text.h"
#include "ocr/text_languages.h"

namespace tesseract {
class TessBaseAPI;
}

namespace brelvin {

class PageRecognizer {
  public:
    // An engine for `languages`; null with `error` saying why: a language
    // whose data is not installed is named with the package to install.
    static std::unique_ptr<PageRecognizer> Create(std::string_view languages, std::string* error);
    ~PageRecognizer();
    PageRecognizer(const PageRecognizer&) = delete;
    PageRecognizer& operator=(const PageRecognizer&) = delete;

    // The words of a 1-, 8- or 24-bit page scanned at `dpi`.
    RecognizedPage Recognize(const BmpImage& page, std::int32_t dpi);

  private:
    explicit PageRecognizer(std::unique_ptr<tesseract::TessBaseAPI> engine);
    std::unique_ptr<tesseract::TessBaseAPI> engine_;
};

}  // namespace brelvin
