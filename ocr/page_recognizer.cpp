#include "ocr/page_recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "imaging/grey_rows.h"

namespace brelvin {
namespace {

// Tesseract's text is released with delete[].
std::string TakeText(char* text) {
    std::string taken = text != nullptr ? text : "";
    delete[] text;
    return taken;
}

// A top-down 8-bit page whose palette gives entry i the grey level i is
// what the engine reads (the text reader's grey copies): it is read where
// it is, not copied again.
bool IsGreyAsTheEngineReadsIt(const BmpImage& page) {
    if (page.bits_per_pixel != 8 || !page.top_down || page.palette.size() != 256) {
        return false;
    }
    for (std::uint32_t level = 0; level < 256; ++level) {
        if (page.palette[level] != level * 0x010101u) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<PageRecognizer> PageRecognizer::Create(std::string_view languages,
                                                       std::string* error) {
    if (!IsValidLanguageList(languages)) {
        *error = "'" + std::string(languages) +
                 "' is not a list of Tesseract languages (such as eng or deu+eng)";
        return nullptr;
    }
    // Looked for first: Tesseract itself would only say so on standard error.
    const std::string folder = TessdataFolder();
    for (const std::string& code : LanguageCodes(languages)) {
        if (!LanguageInstalled(folder, code)) {
            *error = "the text recognition data for '" + code + "' is not installed (package " +
                     LanguagePackage(code) + ")";
            return nullptr;
        }
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    if (engine->Init(folder.c_str(), std::string(languages).c_str(), tesseract::OEM_LSTM_ONLY) !=
        0) {
        *error = "Tesseract could not start with '" + std::string(languages) + "'";
        return nullptr;
    }
    return std::unique_ptr<PageRecognizer>(new PageRecognizer(std::move(engine)));
}

PageRecognizer::PageRecognizer(std::unique_ptr<tesseract::TessBaseAPI> engine)
    : engine_(std::move(engine)) {}

PageRecognizer::~PageRecognizer() {
    engine_->End();
}

RecognizedPage PageRecognizer::Recognize(const BmpImage& page, std::int32_t dpi) {
    RecognizedPage result{page.width, page.height, {}};
    if (page.width <= 0 || page.height <= 0) {
        return result;
    }
    std::vector<std::uint8_t> grey;
    const std::uint8_t* pixels = page.pixels;
    auto bytes_per_line = static_cast<int>(page.row_bytes);
    if (!IsGreyAsTheEngineReadsIt(page)) {
        grey = GreyRows(page).Page();
        pixels = grey.data();
        bytes_per_line = page.width;
    }
    engine_->SetImage(pixels, page.width, page.height, 1, bytes_per_line);
    engine_->SetSourceResolution(dpi > 0 ? dpi : 300);
    if (engine_->Recognize(nullptr) != 0) {
        engine_->Clear();
        return result;
    }
    std::unique_ptr<tesseract::ResultIterator> words(engine_->GetIterator());
    std::int32_t line = -1;
    if (words != nullptr) {
        do {
            if (words->Empty(tesseract::RIL_WORD)) {
                continue;
            }
            if (line < 0 || words->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                ++line;
            }
            RecognizedWord word;
            word.text = TakeText(words->GetUTF8Text(tesseract::RIL_WORD));
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            if (word.text.empty() ||
                !words->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
                continue;
            }
            word.box = {left, top, right, bottom};
            word.line = line;
            word.confidence = words->Confidence(tesseract::RIL_WORD);
            result.words.push_back(std::move(word));
        } while (words->Next(tesseract::RIL_WORD));
    }
    engine_->Clear();
    return result;
}

}  // namespace brelvin
