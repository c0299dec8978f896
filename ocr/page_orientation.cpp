#include "ocr/page_orientation.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <vector>

#include "ocr/page_pictures.h"
#include "ocr/page_recognizer.h"
#include "platform/file_system.h"

namespace brelvin {

std::unique_ptr<OrientationDetector> OrientationDetector::Create(std::string* error) {
    const std::string folder = TessdataFolder();
    if (!platform::PathExists(folder + "/osd.traineddata")) {
        *error =
            "the page orientation data is not installed (package " + LanguagePackage("osd") + ")";
        return nullptr;
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Orientation detection is the legacy engine's.
    if (engine->Init(folder.c_str(), "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
        *error = "Tesseract could not start its orientation detection";
        return nullptr;
    }
    engine->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    return std::unique_ptr<OrientationDetector>(new OrientationDetector(std::move(engine)));
}

OrientationDetector::OrientationDetector(std::unique_ptr<tesseract::TessBaseAPI> engine)
    : engine_(std::move(engine)) {}

OrientationDetector::~OrientationDetector() {
    engine_->End();
}

namespace {

// Which way up text is shows at 150 dpi as well as at 600: the page is
// looked at in blocks of pixels averaged, so that the detection reads a
// quarter (or a sixteenth) of the pixels.
constexpr std::int32_t kDetectionDpi = 150;

}  // namespace

std::optional<std::int32_t> OrientationDetector::ClockwiseTurn(const BmpImage& page,
                                                               std::int32_t dpi) {
    if (page.width <= 0 || page.height <= 0) {
        return std::nullopt;
    }
    const std::int32_t resolution = dpi > 0 ? dpi : 300;
    const std::int32_t factor = ReductionFor(page, resolution, kDetectionDpi);
    Pix* picture = ReducedGreyPicture(page, factor, resolution);
    if (picture == nullptr) {
        return std::nullopt;
    }
    engine_->SetImage(picture);
    engine_->SetSourceResolution(resolution / factor);
    int degrees = 0;
    float confidence = 0;
    const char* script = nullptr;
    float script_confidence = 0;
    const bool detected =
        engine_->DetectOrientationScript(&degrees, &confidence, &script, &script_confidence);
    engine_->Clear();
    pixDestroy(&picture);
    if (!detected || confidence < kOrientationConfidence) {
        return std::nullopt;
    }
    return degrees;
}

}  // namespace brelvin
