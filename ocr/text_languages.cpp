#include "ocr/text_languages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/file_system.h"

namespace brelvin {
namespace {

constexpr const char* kDebianTessdata = "/usr/share/tesseract-ocr/5/tessdata";

struct InterfaceLanguage {
    std::string_view interface_code;
    std::string_view tesseract_code;
};

// Every interface language the package ships (config/language.h).
constexpr InterfaceLanguage kInterfaceLanguages[] = {
    {"zhcn", "chi_sim"}, {"enus", "eng"}, {"ja", "jpn"}, {"ru", "rus"}, {"pt", "por"},
    {"esmx", "spa"},     {"fr", "fra"},   {"pl", "pol"}, {"de", "deu"}, {"it", "ita"},
    {"ar", "ara"},       {"tr", "tur"},   {"no", "nor"}, {"sv", "swe"}, {"zhtw", "chi_tra"},
    {"he", "heb"},       {"ko", "kor"},   {"ro", "ron"}, {"bu", "bul"},
};

}  // namespace

std::vector<std::string> LanguageCodes(std::string_view languages) {
    std::vector<std::string> codes;
    while (true) {
        const std::size_t plus = languages.find('+');
        codes.emplace_back(languages.substr(0, plus));
        if (plus == std::string_view::npos) {
            return codes;
        }
        languages.remove_prefix(plus + 1);
    }
}

bool IsValidLanguageList(std::string_view languages) {
    if (languages.empty() || languages.size() > 200) {
        return false;
    }
    for (const std::string& code : LanguageCodes(languages)) {
        if (code.empty() || !std::all_of(code.begin(), code.end(), [](unsigned char c) {
                return std::isalnum(c) != 0 || c == '_';
            })) {
            return false;
        }
    }
    return true;
}

std::string LanguagePackage(std::string_view code) {
    std::string package = "tesseract-ocr-";
    for (const char c : code) {
        package += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return package;
}

std::string TessdataFolder() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    std::string folder = prefix != nullptr && prefix[0] != '\0' ? prefix : kDebianTessdata;
    if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

bool LanguageInstalled(const std::string& folder, std::string_view code) {
    return platform::PathExists(folder + "/" + std::string(code) + ".traineddata");
}

std::vector<std::string> InstalledLanguages(const std::string& folder) {
    constexpr std::string_view kSuffix = ".traineddata";
    std::vector<std::string> codes;
    std::error_code error;
    // The error-code forms only: no exception leaves here.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) {
            continue;
        }
        const std::string code = name.substr(0, name.size() - kSuffix.size());
        if (code != "osd" && code != "equ" && IsValidLanguageList(code)) {
            codes.push_back(code);
        }
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::string AutoLanguages(std::string_view interface_code) {
    for (const InterfaceLanguage& language : kInterfaceLanguages) {
        if (language.interface_code == interface_code && language.tesseract_code != "eng") {
            return std::string(language.tesseract_code) + "+eng";
        }
    }
    return "eng";
}

}  // namespace brelvin
