// Where a stack is cut into documents: each case is a stack in reading
// order ("p" a printed side, "b" a blank one, "-" a blank one left out,
// "c:TEXT" a coded one), the sides a sheet has, and the documents that
// come of it with the code that names each.
#include "output/stack_split.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace brelvin {
namespace {

// The places of a stack written as "p b c:X -": each page is named by its
// place ("0", "1", ...).
std::vector<StackPlace> Stack(const std::string& text) {
    std::vector<StackPlace> places;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const std::string page = std::to_string(places.size());
        if (word == "-") {
            places.push_back({"", {}});
        } else if (word == "b") {
            places.push_back({page, {SideMark::kBlank, ""}});
        } else if (word.starts_with("c:")) {
            places.push_back({page, {SideMark::kCoded, word.substr(2)}});
        } else {
            places.push_back({page, {}});
        }
    }
    return places;
}

// "0 1 | 3 4" with each document's code before its pages ("[X] 3 4").
std::string Documents(const SplitStack& split) {
    std::string text;
    for (const StackDocument& document : split.documents) {
        text += text.empty() ? "" : " | ";
        if (!document.code.empty()) {
            text += "[" + document.code + "] ";
        }
        for (std::size_t i = 0; i < document.pages.size(); ++i) {
            text += (i == 0 ? "" : " ") + document.pages[i];
        }
    }
    return text;
}

TEST(StackSplit, SeparatorSheetsCutTheStackAndAreLeftOut) {
    struct Case {
        const char* name;
        const char* stack;
        std::size_t sides;
        SplitChoice::At at;
        const char* documents;
        std::size_t separator_pages;
    };
    constexpr auto kBlank = SplitChoice::At::kBlankSheet;
    constexpr auto kCode = SplitChoice::At::kCodedSheet;
    const Case cases[] = {
        {"one-sided blank sheet", "p p b p p", 1, kBlank, "0 1 | 3 4", 1},
        {"a sheet left out as blank still separates", "p - p", 1, kBlank, "0 | 2", 0},
        {"blank sheets in a row make no empty document", "p b b p", 1, kBlank, "0 | 3", 2},
        {"a leading and a trailing separator", "b p p b", 1, kBlank, "1 2", 2},
        {"only separators: no document", "b b", 1, kBlank, "", 2},
        {"two-sided: both sides blank", "p p b b p p", 2, kBlank, "0 1 | 4 5", 2},
        {"two-sided: one blank side keeps the sheet", "p b p p", 2, kBlank, "0 1 2 3", 0},
        {"two-sided: a side left out and one blank", "p p - b p", 2, kBlank, "0 1 | 4", 1},
        {"coded sheet names the next document", "p c:INV-1 p p", 1, kCode, "0 | [INV-1] 2 3", 1},
        {"two coded sheets", "c:A p c:B p", 1, kCode, "[A] 1 | [B] 3", 2},
        {"two-sided: a code on the back", "p p p c:X p p", 2, kCode, "0 1 | [X] 4 5", 2},
        {"a blank sheet does not cut at codes", "p b p", 1, kCode, "0 1 2", 0},
        {"a code does not cut at blank sheets", "p c:X p", 1, kBlank, "0 1 2", 0},
        {"never", "p b c:X p", 1, SplitChoice::At::kNever, "0 1 2 3", 0},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const SplitStack split = SplitAtSeparators(Stack(one.stack), one.sides, one.at);
        EXPECT_EQ(Documents(split), one.documents);
        EXPECT_EQ(split.separator_pages.size(), one.separator_pages);
    }
}

}  // namespace
}  // namespace brelvin
