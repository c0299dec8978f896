/*
 * Checks a file-name template and turns it into a finished name. CheckNameTemplate,
 * NumbersItsFiles and FillNameTemplate each parse the template afresh into a list of literal and
 * field parts, so no state is kept between calls. Filling relies on the check having passed: it
 * reports no errors, skips field names it does not know and takes a counter's argument to be one
 * digit. The joined text is then cleaned, trimmed and cut, and is given a number if the template
 * has no counter.
 */
#include "config/name_template.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <utility>
#include <vector>

namespace brelvin {
namespace {

// A template as parts: literal text, or a field with its argument.
struct TemplatePart {
    // Tells the literal text "date" from the field {date}, since both hold the same `text`.
    bool field = false;
    std::string text;      // the literal text, or the field's name
    std::string argument;  // after ':' (a field's)
};

// Splits `name_template` into parts: nullopt and `problem` set when its
// braces do not pair.
std::optional<std::vector<TemplatePart>> Parse(std::string_view name_template,
                                               std::string* problem) {
    std::vector<TemplatePart> parts;
    std::string literal;
    for (std::size_t i = 0; i < name_template.size(); ++i) {
        const char c = name_template[i];
        // Doubled braces are tested first, at any place outside a field: "{{date}}" gives the
        // literal text "{date}", while "{{{date}}}" gives a brace, the date and a brace.
        if ((c == '{' || c == '}') && i + 1 < name_template.size() && name_template[i + 1] == c) {
            literal += c;
            ++i;
            continue;
        }
        if (c == '}') {
            *problem = "a '}' that closes no field (write '}}' for the brace itself)";
            return std::nullopt;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        // The first '}' ends the field, so an argument cannot hold one, not even doubled: in
        // "{date:%Y}}" the last brace is left over and refused.
        const std::size_t close = name_template.find('}', i + 1);
        if (close == std::string_view::npos) {
            *problem = "a '{' that is never closed (write '{{' for the brace itself)";
            return std::nullopt;
        }
        // The literal text gathered so far goes in ahead of the field to keep the template's
        // order; the exchange also empties it for the next run.
        if (!literal.empty()) {
            parts.push_back({false, std::exchange(literal, {}), {}});
        }
        const std::string_view inside = name_template.substr(i + 1, close - i - 1);
        // Only the first colon divides name from argument, so "{date:%H:%M}" has the argument
        // "%H:%M". "{counter:}" ends up the same as "{counter}".
        const std::size_t colon = inside.find(':');
        parts.push_back({true, std::string(inside.substr(0, colon)),
                         colon == std::string_view::npos ? std::string()
                                                         : std::string(inside.substr(colon + 1))});
        // The loop's own increment then steps past the closing brace.
        i = close;
    }
    if (!literal.empty()) {
        parts.push_back({false, literal, {}});
    }
    return parts;
}

std::string Strftime(const platform::LocalTime& time, const std::string& format) {
    std::tm parts = platform::ToTm(time);
    // mktime rewrites what it is given, for instance an hour that a daylight-saving change skips,
    // so it works on a copy.
    std::tm normalised = parts;
    if (std::mktime(&normalised) != -1) {
        // The weekday and day of the year, keeping the wall-clock fields.
        parts.tm_wday = normalised.tm_wday;
        parts.tm_yday = normalised.tm_yday;
    }
    std::string out(256, '\0');
    // The user's own strftime form: it fills a bounded buffer and reads
    // nothing but `parts`.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const std::size_t length = std::strftime(out.data(), out.size(), format.c_str(), &parts);
#pragma GCC diagnostic pop
    // strftime returns 0 when the result and its NUL do not fit in the 256 bytes, so an overlong
    // date adds nothing to the name.
    out.resize(length);
    return out;
}

// A counter's digits: the argument, or 3.
int CounterWidth(const std::string& argument) {
    // Needs the single digit from 1 to 9 that CheckNameTemplate insists on: "4" gives 4.
    return argument.empty() ? 3 : argument[0] - '0';
}

// The width is a minimum: with width 3, 7 becomes "007" and 1000 stays "1000".
std::string Padded(int number, int width) {
    std::string digits = std::to_string(number);
    if (digits.size() < static_cast<std::size_t>(width)) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return digits;
}

// Takes an unsigned char because the bytes of a non-ASCII UTF-8 character could be negative as
// plain char and would then count as control characters.
bool UnfitInAName(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
           c == '"' || c == '<' || c == '>' || c == '|';
}

// Cuts `text` to at most `bytes` without splitting a UTF-8 character.
void CutUtf8(std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return;
    }
    // `end` is the first byte to be dropped. If it continues a character, the cut moves back to
    // that character's lead byte: with a limit of 60 and a two-byte character at bytes 59 and 60,
    // 59 bytes remain.
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
}

std::string Trimmed(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.back())) {
        text.pop_back();
    }
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) {
        ++start;
    }
    return text.substr(start);
}

bool HasCounter(const std::vector<TemplatePart>& parts) {
    return std::any_of(parts.begin(), parts.end(), [](const TemplatePart& part) {
        return part.field && part.text == "counter";
    });
}

}  // namespace

// Replaces byte for byte, so the length stays the same; a line break becomes "_" as well.
std::string FileNameSafe(std::string_view text) {
    std::string safe;
    for (const char c : text) {
        safe += UnfitInAName(static_cast<unsigned char>(c)) ? '_' : c;
    }
    return safe;
}

std::optional<std::string> CheckNameTemplate(std::string_view name_template) {
    if (name_template.size() > 200) {
        return std::string("a template longer than 200 bytes");
    }
    std::string problem;
    const auto parts = Parse(name_template, &problem);
    if (!parts) {
        return problem;
    }
    bool any = false;
    for (const TemplatePart& part : *parts) {
        if (!part.field) {
            if (part.text.find('/') != std::string::npos) {
                return std::string("a '/' would put the file outside its folder");
            }
            if (std::any_of(part.text.begin(), part.text.end(),
                            [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
                return std::string("a control character");
            }
            // Blanks alone do not count as content, because filling trims them away.
            any = any || !Trimmed(part.text).empty();
            continue;
        }
        // A field counts as content even if its value may turn out empty; FillNameTemplate has a
        // fallback name for that.
        any = true;
        static const char* const kPlain[] = {"time",  "destination", "device",    "user",
                                             "pages", "first-line",  "text-date", "code"};
        const bool plain = std::any_of(std::begin(kPlain), std::end(kPlain),
                                       [&](const char* name) { return part.text == name; });
        if (plain && part.argument.empty()) {
            continue;
        }
        if (part.text == "date") {
            // The format is handed to strftime as a C string, which would end at the NUL and lose
            // the rest. Other characters may pass, even "/": {date:%d/%m/%y} comes out as 04_01_27
            // once FileNameSafe has run.
            if (part.argument.find('\0') != std::string::npos) {
                return std::string("a NUL character");
            }
            continue;
        }
        if (part.text == "counter" &&
            (part.argument.empty() ||
             (part.argument.size() == 1 && part.argument[0] >= '1' && part.argument[0] <= '9'))) {
            continue;
        }
        // Also reached by a known field with an argument it does not take, such as {time:5} or
        // {counter:12}.
        return "the field {" + part.text + (part.argument.empty() ? "" : ":" + part.argument) +
               "} is not one of {date}, {date:FORMAT}, {time}, {counter}, {counter:N}, "
               "{destination}, {device}, {user}, {pages}, {first-line}, {text-date}, {code}";
    }
    if (!any) {
        return std::string("an empty template");
    }
    return std::nullopt;
}

// A template that does not parse counts as having no counter.
bool NumbersItsFiles(std::string_view name_template) {
    std::string problem;
    const auto parts = Parse(name_template, &problem);
    return parts && HasCounter(*parts);
}

std::string FillNameTemplate(std::string_view name_template, const NameFields& fields,
                             int counter) {
    std::string problem;
    // A template that does not parse is treated as having no parts, which leads to the fallback
    // name below.
    const std::vector<TemplatePart> parts =
        Parse(name_template, &problem).value_or(std::vector<TemplatePart>{});
    std::string name;
    for (const TemplatePart& part : parts) {
        if (!part.field) {
            name += part.text;
        } else if (part.text == "date") {
            name += Strftime(fields.time, part.argument.empty() ? "%Y-%m-%d" : part.argument);
        } else if (part.text == "time") {
            name += Strftime(fields.time, "%H-%M-%S");
        } else if (part.text == "counter") {
            name += Padded(counter, CounterWidth(part.argument));
        } else if (part.text == "destination") {
            name += fields.destination;
        } else if (part.text == "device") {
            name += fields.device;
        } else if (part.text == "user") {
            name += fields.user;
        } else if (part.text == "pages") {
            name += std::to_string(fields.pages);
        } else if (part.text == "first-line") {
            std::string line = fields.first_line;
            // Recognised text can be long; the limit keeps it from using up the space of the parts
            // that follow.
            CutUtf8(line, 60);
            name += line;
        } else if (part.text == "text-date") {
            name += fields.text_date;
        } else if (part.text == "code") {
            std::string code = fields.code;
            CutUtf8(code, 60);
            name += code;
        }
    }
    // Cleaning covers the joined name, so field values and date formats cannot bring in a "/"
    // either. Trimming before the cut keeps leading blanks from using up the length.
    name = Trimmed(FileNameSafe(name));
    // Room for "-NNN" and the extension within a file name's 255 bytes.
    CutUtf8(name, kLongestTemplateName);
    // The cut may have left a blank at the new end.
    name = Trimmed(name);
    // Happens when the fields used have no value, such as "{code}" for a document without a code.
    if (name.empty()) {
        name = "scan";
    }
    if (name.front() == '.') {
        name.insert(0, "_");  // neither hidden nor "." or ".."
    }
    // Added after the cut so that the number is not cut off: the first try gives "scan", the
    // second "scan-2". With a counter field the number is already in the name.
    if (!HasCounter(parts) && counter > 1) {
        name += "-" + std::to_string(counter);
    }
    return name;
}

}  // namespace brelvin
