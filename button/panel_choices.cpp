#include "button/panel_choices.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

namespace brelvin::button {
namespace {

struct Word {
    const char* value;
    char code;
};

struct ChoiceField {
    const char* name;
    std::size_t position;  // in the codes
    std::vector<Word> words;
};

const std::vector<ChoiceField>& Fields() {
    static const std::vector<ChoiceField> fields = {
        {"resolution", 0, {{"75", '0'}, {"150", '1'}, {"300", '2'}, {"600", '3'}, {"200", '4'}}},
        {"color",
         1,
         {{"color", '2'},
          {"colour", '2'},
          {"rgb", '2'},
          {"24bit color", '2'},
          {"gray", '1'},
          {"grey", '1'},
          {"grayscale", '1'},
          {"greyscale", '1'},
          {"lineart", '0'},
          {"binary", '0'},
          {"bw", '0'},
          {"black_white", '0'},
          {"halftone", '0'}}},
        {"paper",
         2,
         {{"a4", '0'},
          {"a5", '1'},
          {"b5", '3'},
          {"jis b5", '3'},
          {"letter", '5'},
          {"card", '6'},
          {"legal", '7'},
          {"iso b5", '9'},
          {"a6", ':'},
          {"a3", '='},
          {"b6", 'D'},
          {"b4", 'G'}}},
        {"format",
         3,
         {{"tiff", '0'},
          {"tif", '0'},
          {"jpg", '1'},
          {"jpeg", '1'},
          {"pdf", '2'},
          {"ofd", '4'},
          {"png", '5'}}},
        {"source",
         4,
         {{"flatbed", '0'},
          {"0", '0'},
          {"false", '0'},
          {"adf", '1'},
          {"feeder", '1'},
          {"adf front", '1'},
          {"1", '1'},
          {"true", '1'}}},
    };
    return fields;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

PanelOutcome ApplyPanelChoices(const std::string& codes,
                               const std::map<std::string, std::string>& panel) {
    PanelOutcome outcome{codes, {}};
    for (const ChoiceField& field : Fields()) {
        const auto reported = panel.find(field.name);
        if (reported == panel.end()) {
            continue;
        }
        const std::string value = Lower(reported->second);
        const auto word = std::find_if(field.words.begin(), field.words.end(),
                                       [&](const Word& w) { return value == w.value; });
        if (word == field.words.end() || field.position >= outcome.codes.size()) {
            outcome.notes.push_back("panel " + std::string(field.name) + " \"" + reported->second +
                                    "\" is not a choice Brelvin knows; the configured code stays");
            continue;
        }
        outcome.codes[field.position] = word->code;
        outcome.notes.push_back("panel " + std::string(field.name) + " \"" + reported->second +
                                "\"");
    }
    return outcome;
}

}  // namespace brelvin::button
