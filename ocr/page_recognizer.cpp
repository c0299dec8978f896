#include "ocr/page_recognizer.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "imaging/grey_rows.h"
#include "platform/file_system.h"

namespace brelvin {
namespace {

constexpr const char* kDebianTessdata = "/usr/share/tesseract-ocr/5/tessdata";

std::vector<std::string> Codes(std::string_view languages) {
    std::vector<std::string> codes;
    while (true) {
        const std::size_t plus = languages.find('+');
        codes.emplace_back(languages.substr(0, plus));
        if (plus == std::string_view::npos) {
            return codes;
        }
        languages.remove_prefix(plus + 1);
    }
}

// Tesseract's text is released with delete[].
std::string TakeText(char* text) {
    std::string taken = text != nullptr ? text : "";
    delete[] text;
    return taken;
}

}  // namespace

bool IsValidLanguageList(std::string_view languages) {
    if (languages.empty() || languages.size() > 200) {
        return false;
    }
    for (const std::string& code : Codes(languages)) {
        if (code.empty() || !std::all_of(code.begin(), code.end(), [](unsigned char c) {
                return std::isalnum(c) != 0 || c == '_';
            })) {
            return false;
        }
    }
    return true;
}

std::string LanguagePackage(std::string_view code) {
    std::string package = "tesseract-ocr-";
    for (const char c : code) {
        package += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return package;
}

std::string TessdataFolder() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    std::string folder = prefix != nullptr && prefix[0] != '\0' ? prefix : kDebianTessdata;
    if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

std::unique_ptr<PageRecognizer> PageRecognizer::Create(std::string_view languages,
                                                       std::string* error) {
    if (!IsValidLanguageList(languages)) {
        *error = "'" + std::string(languages) +
                 "' is not a list of Tesseract languages (such as eng or deu+eng)";
        return nullptr;
    }
    // Looked for first: Tesseract itself would only say so on standard error.
    const std::string folder = TessdataFolder();
    for (const std::string& code : Codes(languages)) {
        if (!platform::PathExists(folder + "/" + code + ".traineddata")) {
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
    const std::vector<std::uint8_t> grey = GreyRows(page).Page();
    engine_->SetImage(grey.data(), page.width, page.height, 1, page.width);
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
