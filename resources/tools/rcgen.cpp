// Builds the C++ tables of one resource library from the shared dialog
// layouts and one language's texts:
//
//   rcgen <dialogs.layout> <lang/CODE.txt> <output.cpp>
//
// It fails (exit 1, with file and line) on a syntax error, on a text for a
// dialog or control the layout does not have, and on a missing required
// string, so that a broken translation never builds.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Control {
    std::string kind;
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string style;
};

struct Dialog {
    int id = 0;
    int cx = 0, cy = 0;
    std::string style;
    std::string font = "MS Shell Dlg";
    int points = 8;
    std::vector<Control> controls;
};

struct Layout {
    std::vector<Dialog> dialogs;
    std::vector<int> required_strings;
};

struct Language {
    std::string code;
    bool rtl = false;
    std::map<std::string, std::string> texts;  // key -> UTF-8 text
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& message) {
    std::cerr << file << ":" << line << ": " << message << "\n";
    std::exit(1);
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return {};
    }
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

int ToInt(const std::string& file, int line, const std::string& word) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(word, &used, 10);
        if (used != word.size()) {
            throw std::invalid_argument(word);
        }
        return value;
    } catch (const std::exception&) {
        Fail(file, line, "expected a number, found '" + word + "'");
    }
}

std::string StyleExpression(const std::string& file, int line, const std::string& spec,
                            const std::string& prefix, const std::set<std::string>& allowed) {
    if (spec.empty() || spec == "-") {
        return "0u";
    }
    std::string out;
    std::stringstream parts(spec);
    std::string part;
    while (std::getline(parts, part, '|')) {
        if (!allowed.count(part)) {
            Fail(file, line, "unknown style '" + part + "'");
        }
        out += (out.empty() ? "" : " | ") + prefix + part;
    }
    return out;
}

const std::set<std::string> kControlStyles = {"DEFAULT_BUTTON", "HIDDEN",       "DISABLED",
                                              "OWNER_DRAWN",    "AUTO_HSCROLL", "TAB_STOP",
                                              "BORDER",         "RIGHT"};
const std::set<std::string> kDialogStyles = {"TITLE_BAR", "SYSTEM_MENU", "MINIMIZE", "MODAL_FRAME"};
const std::map<std::string, std::string> kControlKinds = {{"STATIC", "BRELVIN_CTL_STATIC"},
                                                          {"EDIT", "BRELVIN_CTL_EDIT"},
                                                          {"BUTTON", "BRELVIN_CTL_BUTTON"},
                                                          {"CHECKBOX", "BRELVIN_CTL_CHECKBOX"},
                                                          {"PROGRESS", "BRELVIN_CTL_PROGRESS"}};

// Layout syntax, one item per line, "#" starts a comment line:
//   dialog ID WIDTH HEIGHT STYLE[|STYLE...] [FONT_POINTS "FONT NAME"]
//   control KIND ID X Y WIDTH HEIGHT [STYLE|...]
//   strings ID ID ...
Layout ReadLayout(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        Fail(file, 0, "cannot open");
    }
    Layout layout;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        text = Trim(text);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        std::string font;
        const auto quote = text.find('"');
        if (quote != std::string::npos) {
            const auto end = text.find('"', quote + 1);
            if (end == std::string::npos) {
                Fail(file, line, "unterminated font name");
            }
            font = text.substr(quote + 1, end - quote - 1);
            text = text.substr(0, quote);
        }
        std::stringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        if (w[0] == "dialog") {
            if (w.size() < 5) {
                Fail(file, line, "dialog needs ID WIDTH HEIGHT STYLE");
            }
            Dialog d;
            d.id = ToInt(file, line, w[1]);
            d.cx = ToInt(file, line, w[2]);
            d.cy = ToInt(file, line, w[3]);
            d.style = StyleExpression(file, line, w[4], "BRELVIN_DIALOG_", kDialogStyles);
            if (w.size() > 5) {
                d.points = ToInt(file, line, w[5]);
            }
            if (!font.empty()) {
                d.font = font;
            }
            layout.dialogs.push_back(d);
        } else if (w[0] == "control") {
            if (layout.dialogs.empty()) {
                Fail(file, line, "control outside a dialog");
            }
            if (w.size() < 7 || !kControlKinds.count(w[1])) {
                Fail(file, line, "control needs KIND ID X Y WIDTH HEIGHT [STYLE]");
            }
            Control c;
            c.kind = kControlKinds.at(w[1]);
            c.id = ToInt(file, line, w[2]);
            c.x = ToInt(file, line, w[3]);
            c.y = ToInt(file, line, w[4]);
            c.cx = ToInt(file, line, w[5]);
            c.cy = ToInt(file, line, w[6]);
            c.style = StyleExpression(file, line, w.size() > 7 ? w[7] : "", "BRELVIN_STYLE_",
                                      kControlStyles);
            layout.dialogs.back().controls.push_back(c);
        } else if (w[0] == "strings") {
            for (std::size_t i = 1; i < w.size(); ++i) {
                layout.required_strings.push_back(ToInt(file, line, w[i]));
            }
        } else {
            Fail(file, line, "unknown item '" + w[0] + "'");
        }
    }
    return layout;
}

std::string Unescape(const std::string& file, int line, const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        if (++i == value.size()) {
            Fail(file, line, "backslash at end of text");
        }
        switch (value[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '\\':
                out += '\\';
                break;
            case 's':
                out += ' ';
                break;  // keeps a leading or trailing blank
            default:
                Fail(file, line, std::string("unknown escape \\") + value[i]);
        }
    }
    return out;
}

// Language syntax: "key = text" lines, "#" comment lines. Keys:
//   language            the code the library is built for
//   direction           ltr or rtl
//   string.ID           a string
//   dialog.ID.title     a dialog's title
//   dialog.ID.CONTROL   a control's caption
// Escapes in texts: \n newline, \t tab, \\ backslash, \s blank.
Language ReadLanguage(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        Fail(file, 0, "cannot open");
    }
    Language lang;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (line == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) {
            text = text.substr(3);
        }
        const std::string trimmed = Trim(text);
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        const auto eq = trimmed.find('=');
        if (eq == std::string::npos) {
            Fail(file, line, "expected 'key = text'");
        }
        const std::string key = Trim(trimmed.substr(0, eq));
        const std::string value = Unescape(file, line, Trim(trimmed.substr(eq + 1)));
        if (key == "language") {
            lang.code = value;
        } else if (key == "direction") {
            if (value != "ltr" && value != "rtl") {
                Fail(file, line, "direction is ltr or rtl");
            }
            lang.rtl = value == "rtl";
        } else if (!lang.texts.emplace(key, value).second) {
            Fail(file, line, "duplicate key '" + key + "'");
        }
    }
    if (lang.code.empty()) {
        Fail(file, line, "no 'language = CODE' line");
    }
    return lang;
}

std::string CString(const std::string& s) {
    std::string out = "\"";
    for (const char byte : s) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: rcgen LAYOUT LANGUAGE OUTPUT\n";
        return 2;
    }
    const std::string layout_file = argv[1];
    const std::string language_file = argv[2];
    const Layout layout = ReadLayout(layout_file);
    Language lang = ReadLanguage(language_file);

    std::set<std::string> used;
    std::ostringstream out;
    out << "// Generated by rcgen from " << layout_file << " and " << language_file
        << ". Do not edit.\n#include \"resource_tables.h\"\n\nnamespace brelvin::resources {\n"
        << "namespace {\n\n";

    std::map<int, std::string> strings;
    for (const auto& [key, value] : lang.texts) {
        if (key.rfind("string.", 0) == 0) {
            strings[ToInt(language_file, 0, key.substr(7))] = value;
            used.insert(key);
        }
    }
    for (const int id : layout.required_strings) {
        if (!strings.count(id)) {
            Fail(language_file, 0, "missing string." + std::to_string(id));
        }
    }
    out << "const StringEntry kStrings[] = {\n";
    for (const auto& [id, value] : strings) {
        out << "    {" << id << "u, " << CString(value) << "},\n";
    }
    out << "};\n\n";

    for (const auto& d : layout.dialogs) {
        out << "const BrelvinResControl kControls" << d.id << "[] = {\n";
        for (const auto& c : d.controls) {
            const std::string key = "dialog." + std::to_string(d.id) + "." + std::to_string(c.id);
            std::string caption;
            if (auto it = lang.texts.find(key); it != lang.texts.end()) {
                caption = it->second;
                used.insert(key);
            }
            out << "    {" << c.kind << ", " << c.id << ", " << c.x << ", " << c.y << ", " << c.cx
                << ", " << c.cy << ", " << c.style << ", " << CString(caption) << "},\n";
        }
        if (d.controls.empty()) {
            out << "    {0, 0, 0, 0, 0, 0, 0u, \"\"},  // placeholder: no controls\n";
        }
        out << "};\n\n";
    }
    out << "const BrelvinResDialog kDialogs[] = {\n";
    for (const auto& d : layout.dialogs) {
        const std::string key = "dialog." + std::to_string(d.id) + ".title";
        std::string title;
        if (auto it = lang.texts.find(key); it != lang.texts.end()) {
            title = it->second;
            used.insert(key);
        }
        out << "    {" << d.id << ", " << d.cx << ", " << d.cy << ", " << d.style << ", "
            << CString(title) << ", " << CString(d.font) << ", " << d.points << ", "
            << d.controls.size() << ", kControls" << d.id << "},\n";
    }
    out << "};\n\n}  // namespace\n\n";
    out << "const ResourceTables kTables = {\n    " << CString(lang.code) << ",\n    "
        << (lang.rtl ? 1 : 0) << ",\n    kStrings,\n    sizeof kStrings / sizeof kStrings[0],\n"
        << "    kDialogs,\n    sizeof kDialogs / sizeof kDialogs[0],\n};\n\n"
        << "}  // namespace brelvin::resources\n";

    for (const auto& [key, value] : lang.texts) {
        if (!used.count(key)) {
            Fail(language_file, 0, "'" + key + "' matches no string, dialog or control");
        }
    }

    std::ofstream file(argv[3], std::ios::binary);
    file << out.str();
    return file.good() ? 0 : 1;
}
