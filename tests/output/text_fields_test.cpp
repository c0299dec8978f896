// The name fields read from recognised text: the first line of the first
// page with words, and the first date in the forms people write.
#include "output/text_fields.h"

#include <gtest/gtest.h>

namespace brelvin {
namespace {

RecognizedPage PageOf(const std::vector<std::pair<int, std::string>>& words) {
    RecognizedPage page;
    for (const auto& [line, text] : words) {
        page.words.push_back({text, {}, line, 90});
    }
    return page;
}

TEST(TextFields, TheFirstLineOfTheFirstPageWithWords) {
    const RecognizedPage empty;
    const RecognizedPage letter = PageOf({{0, "ACME"}, {0, "Ltd."}, {1, "Invoice"}});
    EXPECT_EQ(FirstLineOf({nullptr, &empty, &letter}), "ACME Ltd.");
    EXPECT_EQ(FirstLineOf({&empty}), "");
}

TEST(TextFields, TheFirstDateNamed) {
    const struct {
        const char* word;
        const char* date;
    } cases[] = {
        {"2026-12-31", "2026-12-31"},
        {"31.12.2026", "2026-12-31"},
        {"31/12/2026", "2026-12-31"},
        {"1.2.27", "2027-02-01"},
        {"(04-01-2027)", "2027-01-04"},
        {"Date:5.6.2026,", "2026-06-05"},
        {"31.13.2026", ""},
        {"32.12.2026", ""},
        {"12345", ""},
        {"1.2.3", ""},
        {"2026-12-31x", ""},
        {"3.14159", ""},
    };
    for (const auto& c : cases) {
        const RecognizedPage page = PageOf({{0, "Invoice"}, {0, c.word}});
        EXPECT_EQ(FirstDateOf({&page}), c.date) << c.word;
    }
    const RecognizedPage first = PageOf({{0, "due"}, {1, "1.2.2027"}});
    const RecognizedPage second = PageOf({{0, "2026-01-01"}});
    EXPECT_EQ(FirstDateOf({nullptr, &first, &second}), "2027-02-01");
}

}  // namespace
}  // namespace brelvin
