#include "ocr/text_module.h"

#include <cstdlib>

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
    : detector_(library->create_detector(error), {library}) {}

std::optional<std::int32_t> OrientationDetection::ClockwiseTurn(const BmpImage& page,
                                                                std::int32_t dpi) const {
    if (detector_ == nullptr) {
        return std::nullopt;
    }
    return detector_.get_deleter().library->clockwise_turn(detector_.get(), page, dpi);
}

std::optional<double> PageExamination::Skew(const BmpImage& page, std::int32_t dpi) const {
    std::optional<double> degrees;
    if (library_ == nullptr || !library_->find_skew(page, dpi, &degrees)) {
        return std::nullopt;
    }
    return degrees;
}

bool PageExamination::TurnBy(const BmpImage& page, std::uint8_t* pixels, double degrees) const {
    return library_ != nullptr && library_->turn_page_by(page, pixels, degrees);
}

std::optional<std::string> PageExamination::Code(const BmpImage& page, std::int32_t dpi) const {
    std::optional<std::string> text;
    if (library_ == nullptr || !library_->find_code(page, dpi, &text)) {
        return std::nullopt;
    }
    return text;
}

TextRecognizer::TextRecognizer(const TextRecognition* library, const std::string& languages,
                               std::string* error)
    : languages_(languages), recognizer_(library->create_recognizer(languages, error), {library}) {}

TextRecognizer TextRecognizer::Another(std::string* error) const {
    const TextRecognition* library = recognizer_.get_deleter().library;
    if (library == nullptr) {
        *error = "no text recognition";
        return {};
    }
    return TextRecognizer(library, languages_, error);
}

std::optional<RecognizedPage> TextRecognizer::Recognize(const BmpImage& page,
                                                        std::int32_t dpi) const {
    RecognizedPage words;
    if (recognizer_ == nullptr ||
        !recognizer_.get_deleter().library->recognize(recognizer_.get(), page, dpi, &words)) {
        return std::nullopt;
    }
    return words;
}

}  // namespace brelvin
