// Text recognition lives in a library of its own in the package folder
// (brelvin-text.so), loaded only by jobs whose user chose what needs it
// (text, upright or straight pages, a stack split at coded sheets):
// Tesseract, Leptonica, ZXing-cpp and OpenMP, with the libraries they pull in,
// stay out of every other scan's start. And OpenMP reads OMP_THREAD_LIMIT
// when it loads, so the loader can still hold Tesseract to one thread per
// engine (bench/README.md: six times as fast on two cores).
//
// The library's one entry point hands out the table below; both sides are
// built from this one tree, so the table passes the program's own types.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imaging/bmp_image.h"
#include "ocr/recognized_text.h"

namespace brelvin {

class OrientationDetector;
class PageRecognizer;

inline constexpr char kTextLibraryName[] = "brelvin-text.so";
inline constexpr char kTextEntryName[] = "BrelvinTextRecognition";

struct TextRecognition {
    // An orientation detector (ocr/page_orientation.h), or null with the
    // reason in `error`; freed by free_detector.
    OrientationDetector* (*create_detector)(std::string* error);
    void (*free_detector)(OrientationDetector* detector);
    // OrientationDetector::ClockwiseTurn.
    std::optional<std::int32_t> (*clockwise_turn)(OrientationDetector* detector,
                                                  const BmpImage& page, std::int32_t dpi);
    // A text recognizer for a language list (ocr/page_recognizer.h), or null
    // with the reason in `error`; freed by free_recognizer.
    PageRecognizer* (*create_recognizer)(const std::string& languages, std::string* error);
    void (*free_recognizer)(PageRecognizer* recognizer);
    // PageRecognizer::Recognize into `words`; false when it failed.
    bool (*recognize)(PageRecognizer* recognizer, const BmpImage& page, std::int32_t dpi,
                      RecognizedPage* words);
    // FindSkew (ocr/page_skew.h): false when it failed.
    bool (*find_skew)(const BmpImage& page, std::int32_t dpi, std::optional<double>* degrees);
    // TurnPageBy (ocr/page_skew.h).
    bool (*turn_page_by)(const BmpImage& page, std::uint8_t* pixels, double degrees);
    // FindCode (ocr/page_codes.h): false when it failed.
    bool (*find_code)(const BmpImage& page, std::int32_t dpi, std::optional<std::string>* text);
};

// The entry point: the table, which lives as long as the library.
using TextRecognitionFunction = const TextRecognition* (*)();

// Loads the library from `folder` (ending in "/") and keeps it for the
// process: the table, or null with the reason in `why_not`. Unless the
// environment has OMP_THREAD_LIMIT, it holds 1 while the library loads:
// call it before the job's threads start.
const TextRecognition* LoadTextRecognition(const std::string& folder, std::string* why_not);

// An engine of a loaded library, freed by the library's own entry.
template <typename Engine, void (*TextRecognition::*kFree)(Engine*)>
struct FreedByLibrary {
    const TextRecognition* library = nullptr;
    void operator()(Engine* engine) const { (library->*kFree)(engine); }
};

// An orientation detector of a loaded library, freed with it.
class OrientationDetection {
  public:
    OrientationDetection() = default;
    // Null detector (and `error` set) when the detector cannot start.
    OrientationDetection(const TextRecognition* library, std::string* error);

    [[nodiscard]] bool Ready() const { return detector_ != nullptr; }
    // The page's clockwise turn from upright, when the detector is sure.
    std::optional<std::int32_t> ClockwiseTurn(const BmpImage& page, std::int32_t dpi) const;

  private:
    std::unique_ptr<OrientationDetector,
                    FreedByLibrary<OrientationDetector, &TextRecognition::free_detector>>
        detector_;
};

// What a loaded library tells of a page without an engine: how askew it
// lies (and the page turned straight), and the code it bears. Any thread.
class PageExamination {
  public:
    PageExamination() = default;
    explicit PageExamination(const TextRecognition* library) : library_(library) {}

    [[nodiscard]] bool Ready() const { return library_ != nullptr; }
    // The clockwise angle that straightens the page, when it lies askew.
    std::optional<double> Skew(const BmpImage& page, std::int32_t dpi) const;
    // The page turned by `degrees` in `pixels`, the memory `page` views.
    bool TurnBy(const BmpImage& page, std::uint8_t* pixels, double degrees) const;
    // The text of the code the page bears.
    std::optional<std::string> Code(const BmpImage& page, std::int32_t dpi) const;

  private:
    const TextRecognition* library_ = nullptr;
};

// A text recognizer of a loaded library, freed with it: one engine, for one
// thread at a time.
class TextRecognizer {
  public:
    TextRecognizer() = default;
    // Null recognizer (and `error` set) when the languages' data is missing
    // or the engine cannot start.
    TextRecognizer(const TextRecognition* library, const std::string& languages,
                   std::string* error);

    [[nodiscard]] bool Ready() const { return recognizer_ != nullptr; }
    // A second engine for the same languages, for another thread.
    TextRecognizer Another(std::string* error) const;
    // The page's words; nullopt when recognition failed.
    std::optional<RecognizedPage> Recognize(const BmpImage& page, std::int32_t dpi) const;

  private:
    std::string languages_;
    std::unique_ptr<PageRecognizer,
                    FreedByLibrary<PageRecognizer, &TextRecognition::free_recognizer>>
        recognizer_;
};

}  // namespace brelvin
