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

namespace tesseract {
class TessBaseAPI;
}

namespace brelvin {

// Pixels from the page's top left; right and bottom are one past the word.
struct PageBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct RecognizedWord {
    std::string text;  // UTF-8
    PageBox box;
    std::int32_t line = 0;  // counted from 0 in reading order
    float confidence = 0;   // 0 .. 100
};

struct RecognizedPage {
    std::int32_t width = 0;             // pixels
    std::int32_t height = 0;            // pixels
    std::vector<RecognizedWord> words;  // in reading order
};

// Whether `languages` is a list Tesseract takes: codes of letters, digits
// and "_" ("eng", "chi_sim"), joined by "+".
[[nodiscard]] bool IsValidLanguageList(std::string_view languages);

// The Debian package that holds a language's data: "tesseract-ocr-" and the
// code in lower case with "-" for "_" (chi_sim: tesseract-ocr-chi-sim).
std::string LanguagePackage(std::string_view code);

// Where Tesseract's language data is: $TESSDATA_PREFIX, else Debian's.
std::string TessdataFolder();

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
