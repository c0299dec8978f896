/*
 * Cuts a stack into documents by walking it sheet by sheet. A separator sheet gives up the pages
 * of all its sides, closes the document gathered so far and passes its code, if any, to the next;
 * any other sheet adds its pages to the current document.
 */
#include "output/stack_split.h"

#include <algorithm>

namespace brelvin {
namespace {

bool IsBlankSide(const StackPlace& place) {
    return place.page.empty() || place.mark.side == SideMark::kBlank;
}

}  // namespace

SplitStack SplitAtSeparators(const std::vector<StackPlace>& places, std::size_t sides_per_sheet,
                             SplitChoice::At at) {
    SplitStack split;
    StackDocument current;
    // At least 1, or the loop would not advance. The last sheet may be short: five places at two
    // sides give sheets of 2, 2 and 1.
    const std::size_t sides = std::max<std::size_t>(1, sides_per_sheet);
    for (std::size_t first = 0; first < places.size(); first += sides) {
        const auto begin = places.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end =
            places.begin() + static_cast<std::ptrdiff_t>(std::min(first + sides, places.size()));
        const auto coded = std::find_if(begin, end, [](const StackPlace& place) {
            return !place.page.empty() && place.mark.side == SideMark::kCoded;
        });
        const bool separator =
            (at == SplitChoice::At::kBlankSheet && std::all_of(begin, end, IsBlankSide)) ||
            (at == SplitChoice::At::kCodedSheet && coded != end);
        if (!separator) {
            for (auto place = begin; place != end; ++place) {
                if (!place->page.empty()) {
                    current.pages.push_back(place->page);
                }
            }
            continue;
        }
        for (auto place = begin; place != end; ++place) {
            if (!place->page.empty()) {
                split.separator_pages.push_back(place->page);
            }
        }
        // Separators in a row, or one at the start, make no empty document; the last one's code
        // counts.
        if (!current.pages.empty()) {
            split.documents.push_back(std::move(current));
        }
        current = {};
        if (coded != end) {
            current.code = coded->mark.code;
        }
    }
    if (!current.pages.empty()) {
        split.documents.push_back(std::move(current));
    }
    return split;
}

}  // namespace brelvin
