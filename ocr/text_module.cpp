#include "ocr/text_module.h"

#include <cstdlib>
#include <utility>

#include "platform/dynamic_library.h"

namespace brelvin {

const TextRecognition* LoadTextRecognition(const std::string& folder, std::string* why_not) {
    // OpenMP takes the limit from the environment when it loads, which is
    // now (the job's threads have not started yet); the programs the job
    // starts later (the viewer of its file) get the environment as it was.
    const bool limit_given = std::getenv("OMP_THREAD_LIMIT") != nullptr;
    if (!limit_given) {
        ::setenv("OMP_THREAD_LIMIT", "1", /*overwrite=*/0);
    }
    const std::string path = folder + kTextLibraryName;
    platform::DynamicLibrary library;
    const bool loaded = library.Load(path);
    if (!limit_given) {
        ::unsetenv("OMP_THREAD_LIMIT");
    }
    if (!loaded) {
        *why_not = "the text recognition library cannot be loaded: " + library.LastErrorText();
        return nullptr;
    }
    const auto entry = library.Function<TextRecognitionFunction>(kTextEntryName);
    const TextRecognition* table = entry != nullptr ? entry() : nullptr;
    if (table == nullptr) {
        *why_not =
            std::string("the text recognition library has no ") + kTextEntryName + ": " + path;
        return nullptr;
    }
    // OpenMP's threads are not made to outlive their library.
    library.KeepLoaded();
    return table;
}

OrientationDetection::OrientationDetection(const TextRecognition* library, std::string* error)
    : library_(library), detector_(library->create_detector(error)) {}

OrientationDetection::~OrientationDetection() {
    if (detector_ != nullptr) {
        library_->free_detector(detector_);
    }
}

OrientationDetection::OrientationDetection(OrientationDetection&& other) noexcept
    : library_(other.library_), detector_(std::exchange(other.detector_, nullptr)) {}

OrientationDetection& OrientationDetection::operator=(OrientationDetection&& other) noexcept {
    if (this != &other) {
        if (detector_ != nullptr) {
            library_->free_detector(detector_);
        }
        library_ = other.library_;
        detector_ = std::exchange(other.detector_, nullptr);
    }
    return *this;
}

std::optional<std::int32_t> OrientationDetection::ClockwiseTurn(const BmpImage& page,
                                                                std::int32_t dpi) const {
    if (detector_ == nullptr) {
        return std::nullopt;
    }
    return library_->clockwise_turn(detector_, page, dpi);
}

TextRecognizer::TextRecognizer(const TextRecognition* library, const std::string& languages,
                               std::string* error)
    : library_(library),
      languages_(languages),
      recognizer_(library->create_recognizer(languages, error)) {}

TextRecognizer TextRecognizer::Another(std::string* error) const {
    if (library_ == nullptr) {
        *error = "no text recognition";
        return {};
    }
    return TextRecognizer(library_, languages_, error);
}

TextRecognizer::~TextRecognizer() {
    if (recognizer_ != nullptr) {
        library_->free_recognizer(recognizer_);
    }
}

TextRecognizer::TextRecognizer(TextRecognizer&& other) noexcept
    : library_(other.library_),
      languages_(std::move(other.languages_)),
      recognizer_(std::exchange(other.recognizer_, nullptr)) {}

TextRecognizer& TextRecognizer::operator=(TextRecognizer&& other) noexcept {
    if (this != &other) {
        if (recognizer_ != nullptr) {
            library_->free_recognizer(recognizer_);
        }
        library_ = other.library_;
        languages_ = std::move(other.languages_);
        recognizer_ = std::exchange(other.recognizer_, nullptr);
    }
    return *this;
}

std::optional<RecognizedPage> TextRecognizer::Recognize(const BmpImage& page,
                                                        std::int32_t dpi) const {
    RecognizedPage words;
    if (recognizer_ == nullptr || !library_->recognize(recognizer_, page, dpi, &words)) {
        return std::nullopt;
    }
    return words;
}

}  // namespace brelvin
