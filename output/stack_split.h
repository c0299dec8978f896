// A scanned stack split into documents at its separator sheets (--split):
// a sheet blank on every side, or one bearing a code. The separator sheets
// are left out, and the code of the sheet that begins a document can name
// it. Only the pages' marks decide; the pages themselves are not read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/document_choices.h"

namespace brelvin {

// What the page policy saw on a side of a sheet.
enum class SideMark {
    kPrinted,  // a page of a document
    kBlank,    // blank (imaging/blank_page.h)
    kCoded,    // bearing a code that marks a separator
};

struct PageMark {
    SideMark side = SideMark::kPrinted;
    std::string code;  // with kCoded: the code's text
};

// One place of the stack, in reading order.
struct StackPlace {
    std::string page;  // its temporary page; empty: left out as blank
    PageMark mark;
};

struct StackDocument {
    std::vector<std::string> pages;  // in reading order, never empty
    std::string code;                // the code of the sheet before it, if any
};

struct SplitStack {
    std::vector<StackDocument> documents;
    std::vector<std::string> separator_pages;  // the pages of the separator sheets
};

// Splits `places` (in reading order, `sides_per_sheet` places a sheet: 2 for
// a two-sided job, else 1) at the sheets that `at` names. Pages marked blank
// on sheets that are not separators stay in their document.
SplitStack SplitAtSeparators(const std::vector<StackPlace>& places, std::size_t sides_per_sheet,
                             SplitChoice::At at);

}  // namespace brelvin
