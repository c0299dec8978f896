#include "button/panel_choices.h"

#include <optional>

#include "button/button_event.h"

namespace brelvin::button {

PanelOutcome ApplyPanelChoices(const std::string& codes,
                               const std::map<std::string, std::string>& panel) {
    PanelOutcome outcome{codes, {}};
    for (const PanelChoice& choice : kPanelChoices) {
        const auto reported = panel.find(std::string(choice.name));
        if (reported == panel.end()) {
            continue;
        }
        const std::string name(choice.name);
        const std::optional<char> code = choice.code_for_word(reported->second);
        if (!code || choice.position >= outcome.codes.size()) {
            outcome.notes.push_back("panel " + name + " \"" + reported->second +
                                    "\" is not a choice Brelvin knows; the configured code stays");
            continue;
        }
        outcome.codes[choice.position] = *code;
        outcome.notes.push_back("panel " + name + " \"" + reported->second + "\"");
    }
    return outcome;
}

}  // namespace brelvin::button
