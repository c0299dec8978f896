#include "config/document_choices.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/ini_file.h"

namespace brelvin {
namespace {

constexpr std::string_view kPagesSection = "Pages";
constexpr std::string_view kSkipBlankKey = "SkipBlank";
constexpr std::string_view kUprightKey = "Upright";
constexpr std::string_view kOcrKey = "Ocr";

std::optional<bool> YesNo(std::string value) {
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (value == "yes") {
        return true;
    }
    if (value == "no") {
        return false;
    }
    return std::nullopt;
}

}  // namespace

bool IsOcrChoice(std::string_view value) {
    if (value.empty() || value.size() > 200 || value.front() == '+' || value.back() == '+' ||
        value.find("++") != std::string_view::npos) {
        return false;
    }
    return std::all_of(value.begin(), value.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '_' || c == '+';
    });
}

DocumentChoices ParseDocumentChoices(std::string_view text) {
    const platform::IniFile file = platform::IniFile::Parse(platform::DecodeTextFile(text));
    DocumentChoices choices;
    if (const auto value = file.Get(kPagesSection, kSkipBlankKey)) {
        choices.skip_blank = YesNo(*value).value_or(choices.skip_blank);
    }
    if (const auto value = file.Get(kPagesSection, kUprightKey)) {
        choices.upright = YesNo(*value).value_or(choices.upright);
    }
    if (const auto value = file.Get(kPagesSection, kOcrKey); value && IsOcrChoice(*value)) {
        choices.ocr = *value;
    }
    return choices;
}

std::string FormatDocumentChoices(const DocumentChoices& choices) {
    return "; Brelvin: what becomes of the scanned pages (brelvin --settings)\n[" +
           std::string(kPagesSection) + "]\n" + std::string(kSkipBlankKey) + "=" +
           (choices.skip_blank ? "yes" : "no") + "\n" + std::string(kUprightKey) + "=" +
           (choices.upright ? "yes" : "no") + "\n" + std::string(kOcrKey) + "=" + choices.ocr +
           "\n";
}

}  // namespace brelvin
