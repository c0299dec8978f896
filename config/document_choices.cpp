#include "config/document_choices.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/ini_file.h"
#include "platform/text_encoding.h"

namespace brelvin {
namespace {

constexpr std::string_view kPagesSection = "Pages";
constexpr std::string_view kSkipBlankKey = "SkipBlank";
constexpr std::string_view kUprightKey = "Upright";
constexpr std::string_view kOcrKey = "Ocr";
constexpr std::string_view kCodesPrefix = "Codes ";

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

bool IsCodeSetName(std::string_view codes) {
    return (codes.size() == 6 || codes.size() == 7) &&
           std::all_of(codes.begin(), codes.end(), [](unsigned char c) { return std::isdigit(c); });
}

namespace {

// `choices` with what `overrides` sets in their place.
DocumentChoices Overridden(DocumentChoices choices, const ChoiceOverrides& overrides) {
    choices.skip_blank = overrides.skip_blank.value_or(choices.skip_blank);
    choices.upright = overrides.upright.value_or(choices.upright);
    choices.ocr = overrides.ocr.value_or(choices.ocr);
    return choices;
}

ChoiceOverrides ReadOverrides(const platform::IniFile& file, std::string_view section) {
    ChoiceOverrides read;
    if (const auto value = file.Get(section, kSkipBlankKey)) {
        read.skip_blank = YesNo(*value);
    }
    if (const auto value = file.Get(section, kUprightKey)) {
        read.upright = YesNo(*value);
    }
    if (const auto value = file.Get(section, kOcrKey); value && IsOcrChoice(*value)) {
        read.ocr = *value;
    }
    return read;
}

std::string FormatOverrides(const ChoiceOverrides& choices) {
    std::string text;
    if (choices.skip_blank) {
        text += std::string(kSkipBlankKey) + "=" + (*choices.skip_blank ? "yes" : "no") + "\n";
    }
    if (choices.upright) {
        text += std::string(kUprightKey) + "=" + (*choices.upright ? "yes" : "no") + "\n";
    }
    if (choices.ocr) {
        text += std::string(kOcrKey) + "=" + *choices.ocr + "\n";
    }
    return text;
}

}  // namespace

DocumentChoices DocumentChoicesFile::For(std::string_view codes) const {
    const auto own = by_codes.find(std::string(codes));
    return own != by_codes.end() ? Overridden(all, own->second) : all;
}

DocumentChoicesFile ParseDocumentChoicesFile(std::string_view text) {
    const platform::IniFile file = platform::IniFile::Parse(platform::DecodeTextFile(text));
    DocumentChoicesFile choices;
    choices.all = Overridden({}, ReadOverrides(file, kPagesSection));
    for (const std::string& section : file.Sections()) {
        const std::string_view name(section);
        if (name.size() > kCodesPrefix.size() &&
            platform::EqualsIgnoringAsciiCase(name.substr(0, kCodesPrefix.size()), kCodesPrefix) &&
            IsCodeSetName(name.substr(kCodesPrefix.size()))) {
            choices.by_codes[std::string(name.substr(kCodesPrefix.size()))] =
                ReadOverrides(file, section);
        }
    }
    return choices;
}

std::string FormatDocumentChoicesFile(const DocumentChoicesFile& file) {
    std::string text = "; Brelvin: what becomes of the scanned pages (brelvin --settings)\n[" +
                       std::string(kPagesSection) + "]\n" +
                       FormatOverrides({file.all.skip_blank, file.all.upright, file.all.ocr});
    for (const auto& [codes, choices] : file.by_codes) {
        text += "[" + std::string(kCodesPrefix) + codes + "]\n" + FormatOverrides(choices);
    }
    return text;
}

DocumentChoices ParseDocumentChoices(std::string_view text) {
    return ParseDocumentChoicesFile(text).all;
}

std::string FormatDocumentChoices(const DocumentChoices& choices) {
    return FormatDocumentChoicesFile({choices, {}});
}

}  // namespace brelvin
