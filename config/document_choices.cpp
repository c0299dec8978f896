#include "config/document_choices.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "config/name_template.h"
#include "platform/ini_file.h"
#include "platform/text_encoding.h"

namespace brelvin {
namespace {

constexpr std::string_view kPagesSection = "Pages";
constexpr std::string_view kCodesPrefix = "Codes ";
constexpr std::string_view kOff = "off";

std::string Lower(std::string_view value) {
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::optional<std::string> CheckYesNo(std::string_view value) {
    const std::string lower = Lower(value);
    if (lower == "yes" || lower == "no") {
        return std::nullopt;
    }
    return std::string("not yes or no");
}

bool IsYes(std::string_view value) {
    return Lower(value) == "yes";
}

std::string YesNo(bool value) {
    return value ? "yes" : "no";
}

// An absolute path on one line.
std::optional<std::string> CheckAbsolutePath(std::string_view value) {
    if (value.empty() || value.front() != '/') {
        return std::string("not an absolute path");
    }
    if (value.size() > 4000) {
        return std::string("a path longer than 4000 bytes");
    }
    if (std::any_of(value.begin(), value.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        return std::string("a path with a control character");
    }
    return std::nullopt;
}

std::optional<std::string> CheckOcr(std::string_view value) {
    if (IsOcrChoice(value)) {
        return std::nullopt;
    }
    return std::string("not off, auto or Tesseract language codes joined by '+'");
}

std::optional<std::string> CheckName(std::string_view value) {
    return Lower(value) == kOff ? std::nullopt : CheckNameTemplate(value);
}

constexpr std::string_view kConsume = "consume:";
constexpr std::string_view kRun = "run:";

std::optional<std::string> CheckThen(std::string_view value) {
    if (Lower(value) == kOff) {
        return std::nullopt;
    }
    for (const std::string_view kind : {kConsume, kRun}) {
        if (value.substr(0, kind.size()) == kind) {
            return CheckAbsolutePath(value.substr(kind.size()));
        }
    }
    return std::string("neither consume:DIR nor run:PROGRAM");
}

std::optional<std::string> CheckSplit(std::string_view value) {
    if (ParseSplitChoice(value)) {
        return std::nullopt;
    }
    return std::string("not off, blank, code or code:PREFIX");
}

constexpr std::pair<NotifyChoice, std::string_view> kNotifyWords[] = {
    {NotifyChoice::kBackground, "background"},
    {NotifyChoice::kAlways, "yes"},
    {NotifyChoice::kNever, "no"},
};

std::optional<NotifyChoice> NotifyOf(std::string_view value) {
    const std::string lower = Lower(value);
    for (const auto& [choice, word] : kNotifyWords) {
        if (lower == word) {
            return choice;
        }
    }
    return std::nullopt;
}

std::optional<std::string> CheckNotify(std::string_view value) {
    if (NotifyOf(value)) {
        return std::nullopt;
    }
    return std::string("not yes, no or background");
}

std::string NotifyWord(NotifyChoice notify) {
    for (const auto& [choice, word] : kNotifyWords) {
        if (choice == notify) {
            return std::string(word);
        }
    }
    return "background";
}

// An empty text is shown as the word that sets it.
std::string OffWhenEmpty(const std::string& value) {
    return value.empty() ? std::string(kOff) : value;
}

std::string EmptyWhenOff(std::string_view value) {
    return Lower(value) == kOff ? std::string() : std::string(value);
}

constexpr PageChoice kPageChoices[] = {
    {"skip-blank", "SkipBlank", "yes or no", CheckYesNo,
     [](DocumentChoices& c, std::string_view v) { c.skip_blank = IsYes(v); },
     [](const DocumentChoices& c) { return YesNo(c.skip_blank); }, true},
    {"upright", "Upright", "yes or no", CheckYesNo,
     [](DocumentChoices& c, std::string_view v) { c.upright = IsYes(v); },
     [](const DocumentChoices& c) { return YesNo(c.upright); }, true},
    {"ocr", "Ocr", "off, auto or Tesseract language codes joined by '+' (such as eng or deu+eng)",
     CheckOcr, [](DocumentChoices& c, std::string_view v) { c.ocr = std::string(v); },
     [](const DocumentChoices& c) { return c.ocr; }, true},
    {"folder", "Folder", "an absolute folder", CheckAbsolutePath,
     [](DocumentChoices& c, std::string_view v) { c.folder = std::string(v); },
     [](const DocumentChoices& c) { return c.folder; }},
    {"name", "Name", "a name template such as \"{date} {first-line}\", or off", CheckName,
     [](DocumentChoices& c, std::string_view v) { c.name = EmptyWhenOff(v); },
     [](const DocumentChoices& c) { return OffWhenEmpty(c.name); }},
    {"then", "Then", "consume:DIR, run:PROGRAM (absolute) or off", CheckThen,
     [](DocumentChoices& c, std::string_view v) { c.then = EmptyWhenOff(v); },
     [](const DocumentChoices& c) { return OffWhenEmpty(c.then); }},
    {"split", "Split", "off, blank, code or code:PREFIX", CheckSplit,
     [](DocumentChoices& c, std::string_view v) {
         c.split = ParseSplitChoice(v).value_or(SplitChoice{});
     },
     [](const DocumentChoices& c) { return ShowSplitChoice(c.split); }},
    {"straighten", "Straighten", "yes or no", CheckYesNo,
     [](DocumentChoices& c, std::string_view v) { c.straighten = IsYes(v); },
     [](const DocumentChoices& c) { return YesNo(c.straighten); }},
    {"compact", "Compact", "yes or no", CheckYesNo,
     [](DocumentChoices& c, std::string_view v) { c.compact = IsYes(v); },
     [](const DocumentChoices& c) { return YesNo(c.compact); }},
    {"notify", "Notify", "yes, no or background", CheckNotify,
     [](DocumentChoices& c, std::string_view v) {
         c.notify = NotifyOf(v).value_or(NotifyChoice::kBackground);
     },
     [](const DocumentChoices& c) { return NotifyWord(c.notify); }},
};

ChoiceOverrides ReadOverrides(const platform::IniFile& file, std::string_view section) {
    ChoiceOverrides read;
    for (const PageChoice& choice : kPageChoices) {
        if (const auto value = file.Get(section, choice.key); value && !choice.check(*value)) {
            // As --settings writes it ("YES" is "yes").
            DocumentChoices one;
            choice.set(one, *value);
            read[choice.key] = choice.show(one);
        }
    }
    return read;
}

DocumentChoices Overridden(DocumentChoices choices, const ChoiceOverrides& overrides) {
    for (const PageChoice& choice : kPageChoices) {
        if (const auto own = overrides.find(choice.key); own != overrides.end()) {
            choice.set(choices, own->second);
        }
    }
    return choices;
}

std::string FormatOverrides(const ChoiceOverrides& choices) {
    std::string text;
    for (const PageChoice& choice : kPageChoices) {
        if (const auto own = choices.find(choice.key); own != choices.end()) {
            text += std::string(choice.key) + "=" + own->second + "\n";
        }
    }
    return text;
}

}  // namespace

std::span<const PageChoice> AllPageChoices() {
    return kPageChoices;
}

const PageChoice* FindPageChoice(std::string_view option) {
    for (const PageChoice& choice : kPageChoices) {
        if (choice.option == option) {
            return &choice;
        }
    }
    return nullptr;
}

std::optional<SplitChoice> ParseSplitChoice(std::string_view value) {
    constexpr std::string_view kCodeWithPrefix = "code:";
    const std::string lower = Lower(value);
    if (lower == kOff) {
        return SplitChoice{};
    }
    if (lower == "blank") {
        return SplitChoice{SplitChoice::At::kBlankSheet, {}};
    }
    if (lower == "code") {
        return SplitChoice{SplitChoice::At::kCodedSheet, {}};
    }
    if (lower.starts_with(kCodeWithPrefix) && value.size() > kCodeWithPrefix.size() &&
        value.size() <= kCodeWithPrefix.size() + 200 &&
        std::none_of(value.begin(), value.end(),
                     [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        return SplitChoice{SplitChoice::At::kCodedSheet,
                           std::string(value.substr(kCodeWithPrefix.size()))};
    }
    return std::nullopt;
}

std::string ShowSplitChoice(const SplitChoice& split) {
    switch (split.at) {
        case SplitChoice::At::kNever:
            return std::string(kOff);
        case SplitChoice::At::kBlankSheet:
            return "blank";
        case SplitChoice::At::kCodedSheet:
            return split.code_prefix.empty() ? "code" : "code:" + split.code_prefix;
    }
    return std::string(kOff);
}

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
                       std::string(kPagesSection) + "]\n";
    const DocumentChoices defaults;
    for (const PageChoice& choice : kPageChoices) {
        const std::string value = choice.show(file.all);
        if (choice.always_written || value != choice.show(defaults)) {
            text += std::string(choice.key) + "=" + value + "\n";
        }
    }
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
