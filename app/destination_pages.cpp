#include "app/destination_pages.h"

#include <string_view>
#include <utility>

namespace brelvin {
namespace {

using PageChoices = ScannersServices::PageChoices;

std::string YesNo(bool value) {
    return value ? "yes" : "no";
}

// Each choice the window shows, by the option that sets it, in the words
// the choice's `show` gives.
std::vector<std::pair<std::string_view, std::string>> Words(const PageChoices& pages) {
    return {{"folder", pages.folder},
            {"name", pages.name},
            {"ocr", pages.ocr},
            {"skip-blank", YesNo(pages.skip_blank)},
            {"upright", YesNo(pages.upright)},
            {"split", pages.split},
            {"then", pages.then},
            {"straighten", YesNo(pages.straighten)},
            {"compact", YesNo(pages.compact)}};
}

std::string Shown(std::string_view option, const DocumentChoices& choices) {
    const PageChoice* choice = FindPageChoice(option);
    return choice != nullptr ? choice->show(choices) : std::string();
}

PageChoices FromChoices(const DocumentChoices& choices, const std::string& settings_folder) {
    PageChoices pages;
    pages.folder = choices.folder.empty() ? settings_folder : choices.folder;
    pages.name = Shown("name", choices);
    pages.ocr = Shown("ocr", choices);
    pages.skip_blank = choices.skip_blank;
    pages.upright = choices.upright;
    pages.split = Shown("split", choices);
    pages.then = Shown("then", choices);
    pages.straighten = choices.straighten;
    pages.compact = choices.compact;
    return pages;
}

}  // namespace

PageChoices ReadPageChoices(const DocumentChoicesFile& file, const std::string& settings_folder,
                            const std::string& codes) {
    return FromChoices(file.For(codes), settings_folder);
}

std::vector<std::string> PageChoiceWords(const DocumentChoicesFile& file,
                                         const std::string& settings_folder,
                                         const std::string& codes, const PageChoices& chosen) {
    const auto general = Words(FromChoices(file.all, settings_folder));
    const auto now = Words(ReadPageChoices(file, settings_folder, codes));
    const auto found = file.by_codes.find(codes);
    const ChoiceOverrides none;
    const ChoiceOverrides& own = found != file.by_codes.end() ? found->second : none;
    std::vector<std::string> words;
    const auto wanted = Words(chosen);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto& [option, value] = wanted[i];
        const PageChoice* choice = FindPageChoice(option);
        const bool has_own = choice != nullptr && own.count(choice->key) != 0;
        std::string word;
        if (value == general[i].second) {
            if (has_own) {
                word = "default";
            }
        } else if (value != now[i].second || !has_own) {
            word = value;
        }
        if (!word.empty()) {
            words.insert(words.end(), {"--" + std::string(option), word});
        }
    }
    if (!words.empty()) {
        words.insert(words.begin(), {"--codes", codes});
    }
    return words;
}

}  // namespace brelvin
