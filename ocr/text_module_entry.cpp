// The one exported symbol of the text recognition library. No exception
// leaves the library: a failure becomes the call's failure.
#include <type_traits>

#include "ocr/page_codes.h"
#include "ocr/page_orientation.h"
#include "ocr/page_recognizer.h"
#include "ocr/page_skew.h"
#include "ocr/text_module.h"
#include "platform/exception_barrier.h"

namespace brelvin {
namespace {

OrientationDetector* CreateDetectorGuarded(std::string* error) {
    return platform::CatchAll("text recognition", static_cast<OrientationDetector*>(nullptr),
                              [&] { return OrientationDetector::Create(error).release(); });
}

void FreeDetectorGuarded(OrientationDetector* detector) {
    platform::CatchAll("text recognition", 0, [&] {
        delete detector;
        return 0;
    });
}

std::optional<std::int32_t> ClockwiseTurnGuarded(OrientationDetector* detector,
                                                 const BmpImage& page, std::int32_t dpi) {
    return platform::CatchAll("text recognition", std::optional<std::int32_t>(),
                              [&] { return detector->ClockwiseTurn(page, dpi); });
}

PageRecognizer* CreateRecognizerGuarded(const std::string& languages, std::string* error) {
    return platform::CatchAll("text recognition", static_cast<PageRecognizer*>(nullptr),
                              [&] { return PageRecognizer::Create(languages, error).release(); });
}

void FreeRecognizerGuarded(PageRecognizer* recognizer) {
    platform::CatchAll("text recognition", 0, [&] {
        delete recognizer;
        return 0;
    });
}

bool RecognizeGuarded(PageRecognizer* recognizer, const BmpImage& page, std::int32_t dpi,
                      RecognizedPage* words) {
    return platform::CatchAll("text recognition", false, [&] {
        *words = recognizer->Recognize(page, dpi);
        return true;
    });
}

bool FindSkewGuarded(const BmpImage& page, std::int32_t dpi, std::optional<double>* degrees) {
    return platform::CatchAll("straightening", false, [&] {
        *degrees = FindSkew(page, dpi);
        return true;
    });
}

bool TurnPageByGuarded(const BmpImage& page, std::uint8_t* pixels, double degrees) {
    return platform::CatchAll("straightening", false,
                              [&] { return TurnPageBy(page, pixels, degrees); });
}

bool FindCodeGuarded(const BmpImage& page, std::int32_t dpi, std::optional<std::string>* text) {
    return platform::CatchAll("code reading", false, [&] {
        *text = FindCode(page, dpi);
        return true;
    });
}

constexpr TextRecognition kRecognition{
    CreateDetectorGuarded,   FreeDetectorGuarded,   ClockwiseTurnGuarded,
    CreateRecognizerGuarded, FreeRecognizerGuarded, RecognizeGuarded,
    FindSkewGuarded,         TurnPageByGuarded,     FindCodeGuarded,
};

}  // namespace
}  // namespace brelvin

extern "C" __attribute__((visibility("default"))) const brelvin::TextRecognition*
BrelvinTextRecognition() {
    static_assert(
        std::is_same_v<decltype(&BrelvinTextRecognition), brelvin::TextRecognitionFunction>);
    return &brelvin::kRecognition;
}
