/*
 * Picks a first line and a first date out of recognised words. Both searches go through the pages
 * in order, skip null pages and return an empty string when nothing is found. FirstDateOf tries
 * DateAt at the start of each number within a word, and DateAt settles the order of the parts
 * before Iso checks their ranges.
 */
#include "output/text_fields.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>

namespace brelvin {
namespace {

// The digits at the start of `text`: their value and count.
std::pair<int, std::size_t> LeadingNumber(std::string_view text) {
    int value = 0;
    std::size_t count = 0;
    // Five digits are enough to tell a longer number from a four-digit year, and the limit keeps
    // the value from overflowing.
    while (count < text.size() && count < 5 &&
           std::isdigit(static_cast<unsigned char>(text[count]))) {
        value = value * 10 + (text[count] - '0');
        ++count;
    }
    return {value, count};
}

std::optional<std::string> Iso(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1900 || year > 2199) {
        return std::nullopt;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return std::string(text);
}

// A date that starts `text`: three numbers joined by one separator.
std::optional<std::string> DateAt(std::string_view text) {
    const auto [first, first_digits] = LeadingNumber(text);
    // At least one character must follow the separator, which also keeps the index below in range.
    if (first_digits == 0 || first_digits + 1 >= text.size()) {
        return std::nullopt;
    }
    const char separator = text[first_digits];
    if (separator != '-' && separator != '.' && separator != '/') {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(first_digits + 1);
    const auto [second, second_digits] = LeadingNumber(rest);
    if (second_digits == 0 || second_digits > 2 || second_digits + 1 >= rest.size() ||
        rest[second_digits] != separator) {
        return std::nullopt;
    }
    const std::string_view last_text = rest.substr(second_digits + 1);
    const auto [third, third_digits] = LeadingNumber(last_text);
    // The last number must end there: "05.03.2024," passes, "05.03.2024x" does not.
    if (third_digits == 0 || (third_digits < last_text.size() &&
                              std::isalnum(static_cast<unsigned char>(last_text[third_digits])))) {
        return std::nullopt;
    }
    // Year first only with hyphens; otherwise the day comes first, so 05/03/2024 becomes
    // 2024-03-05, and 12/31/2024 fails in Iso because 31 is no month.
    if (first_digits == 4 && separator == '-' && third_digits <= 2) {
        return Iso(first, second, third);
    }
    if (first_digits <= 2 && (third_digits == 4 || third_digits == 2)) {
        return Iso(third_digits == 2 ? 2000 + third : third, second, first);
    }
    return std::nullopt;
}

}  // namespace

std::string FirstLineOf(const std::vector<const RecognizedPage*>& pages) {
    for (const RecognizedPage* page : pages) {
        if (page == nullptr || page->words.empty()) {
            continue;
        }
        const std::int32_t line = page->words.front().line;
        std::string text;
        // Stops at the first word of another line, so a line's words must stand together in the
        // list.
        for (const RecognizedWord& word : page->words) {
            if (word.line != line) {
                break;
            }
            text += (text.empty() ? "" : " ") + word.text;
        }
        return text;
    }
    return {};
}

std::string FirstDateOf(const std::vector<const RecognizedPage*>& pages) {
    for (const RecognizedPage* page : pages) {
        if (page == nullptr) {
            continue;
        }
        for (const RecognizedWord& word : page->words) {
            const std::string_view text = word.text;
            for (std::size_t start = 0; start < text.size(); ++start) {
                // A date begins where a number begins.
                if (std::isdigit(static_cast<unsigned char>(text[start])) &&
                    (start == 0 || !std::isdigit(static_cast<unsigned char>(text[start - 1])))) {
                    if (const auto date = DateAt(text.substr(start))) {
                        return *date;
                    }
                }
            }
        }
    }
    return {};
}

}  // namespace brelvin
