// The words found on a scanned page: their text, their boxes and the line
// each belongs to, in reading order. Plain values, so that the program
// holds and writes them without the text recognition library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brelvin {

// Pixels from the page's top left; right and bottom are one past the word.
struct PageBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct RecognizedWord {
    std::string text;  // UTF-8
    PageBox box;
    std::int32_t line = 0;  // counted from 0 in reading order
    float confidence = 0;   // 0 .. 100
};

struct RecognizedPage {
    std::int32_t width = 0;             // pixels
    std::int32_t height = 0;            // pixels
    std::vector<RecognizedWord> words;  // in reading order
};

// The rows a line's words span together: a text layer draws every word of
// a line at the line's height on its bottom, so that readers see one line
// of one size.
struct LineExtent {
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};

// Each line's extent, by its number.
inline std::map<std::int32_t, LineExtent> LineExtents(const RecognizedPage& page) {
    std::map<std::int32_t, LineExtent> lines;
    for (const RecognizedWord& word : page.words) {
        const auto [line, added] =
            lines.try_emplace(word.line, LineExtent{word.box.top, word.box.bottom});
        if (!added) {
            line->second.top = std::min(line->second.top, word.box.top);
            line->second.bottom = std::max(line->second.bottom, word.box.bottom);
        }
    }
    return lines;
}

}  // namespace brelvin
