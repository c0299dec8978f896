// Drives a window of a program on the test's desktop the way a screen
// reader does, through the accessibility bus (AT-SPI): reads its tables,
// presses its buttons, types into its fields. Each run asks afresh, so a
// test can wait for what the window shows by running it again.
//
//   brelvin_accessible_client WINDOW rows TABLE      each row, cells joined by tabs
//   brelvin_accessible_client WINDOW press BUTTON    presses the button
//   brelvin_accessible_client WINDOW select TABLE TEXT
//                                                    selects the first row with a cell TEXT
//   brelvin_accessible_client WINDOW type FIELD TEXT sets the field's text
//   brelvin_accessible_client WINDOW shows TEXT      whether a label or field says TEXT
//
// Status 0 when done, 1 when the window or what it names is not there
// (yet), 2 when it cannot be asked. The accessibility bus is the one of
// the session bus in DBUS_SESSION_BUS_ADDRESS.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A reference to an accessible object, given up when it goes.
class Object {
  public:
    explicit Object(AtspiAccessible* accessible = nullptr) : accessible_(accessible) {}
    ~Object() {
        if (accessible_ != nullptr) {
            g_object_unref(accessible_);
        }
    }
    Object(Object&& other) noexcept : accessible_(other.accessible_) {
        other.accessible_ = nullptr;
    }
    Object& operator=(Object&& other) noexcept {
        std::swap(accessible_, other.accessible_);
        return *this;
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    AtspiAccessible* get() const { return accessible_; }
    explicit operator bool() const { return accessible_ != nullptr; }

  private:
    AtspiAccessible* accessible_;
};

std::string Owned(gchar* text) {
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

std::string NameOf(AtspiAccessible* accessible) {
    return Owned(atspi_accessible_get_name(accessible, nullptr));
}

AtspiRole RoleOf(AtspiAccessible* accessible) {
    return atspi_accessible_get_role(accessible, nullptr);
}

// A cell's text without the marks that keep it in its own direction.
std::string Plain(std::string text) {
    for (const char* mark : {"\xE2\x81\xA8", "\xE2\x81\xA9", "\xE2\x80\xAA", "\xE2\x80\xAC"}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
            text.erase(at, std::strlen(mark));
        }
    }
    return text;
}

// The first object under `root` (depth first, not into tables' cells) that
// `wanted` takes.
Object Find(AtspiAccessible* root, const std::function<bool(AtspiAccessible*)>& wanted,
            int depth = 0) {
    constexpr int kDeepest = 40;
    const gint children = atspi_accessible_get_child_count(root, nullptr);
    for (gint i = 0; i < children && depth < kDeepest; ++i) {
        Object child(atspi_accessible_get_child_at_index(root, i, nullptr));
        if (!child) {
            continue;
        }
        if (wanted(child.get())) {
            return child;
        }
        if (RoleOf(child.get()) != ATSPI_ROLE_TABLE) {
            if (Object found = Find(child.get(), wanted, depth + 1)) {
                return found;
            }
        }
    }
    return Object();
}

Object FindWindow(const std::string& title) {
    Object desktop(atspi_get_desktop(0));
    const gint applications = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (gint i = 0; i < applications; ++i) {
        Object application(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (!application) {
            continue;
        }
        const gint windows = atspi_accessible_get_child_count(application.get(), nullptr);
        for (gint w = 0; w < windows; ++w) {
            Object window(atspi_accessible_get_child_at_index(application.get(), w, nullptr));
            if (window && NameOf(window.get()) == title) {
                return window;
            }
        }
    }
    return Object();
}

Object Named(AtspiAccessible* window, AtspiRole role, const std::string& name) {
    return Find(window, [&](AtspiAccessible* a) { return RoleOf(a) == role && NameOf(a) == name; });
}

std::vector<std::vector<std::string>> Rows(AtspiAccessible* table_object) {
    std::vector<std::vector<std::string>> rows;
    AtspiTable* table = atspi_accessible_get_table_iface(table_object);
    if (table == nullptr) {
        return rows;
    }
    const gint row_count = atspi_table_get_n_rows(table, nullptr);
    const gint column_count = atspi_table_get_n_columns(table, nullptr);
    for (gint r = 0; r < row_count; ++r) {
        std::vector<std::string> cells;
        for (gint c = 0; c < column_count; ++c) {
            Object cell(atspi_table_get_accessible_at(table, r, c, nullptr));
            cells.push_back(cell ? Plain(NameOf(cell.get())) : std::string());
        }
        rows.push_back(std::move(cells));
    }
    g_object_unref(table);
    return rows;
}

int Missing(const std::string& what) {
    std::fprintf(stderr, "accessible client: %s is not there\n", what.c_str());
    return 1;
}

int Run(const std::vector<std::string>& args) {
    Object window = FindWindow(args[0]);
    if (!window) {
        return Missing("the window \"" + args[0] + "\"");
    }
    const std::string& command = args[1];
    if (command == "rows" && args.size() == 3) {
        Object table = Named(window.get(), ATSPI_ROLE_TABLE, args[2]);
        if (!table) {
            return Missing("the table \"" + args[2] + "\"");
        }
        for (const auto& row : Rows(table.get())) {
            std::string line;
            for (std::size_t c = 0; c < row.size(); ++c) {
                line += (c == 0 ? "" : "\t") + row[c];
            }
            std::printf("%s\n", line.c_str());
        }
        return 0;
    }
    if (command == "press" && args.size() == 3) {
        Object button = Named(window.get(), ATSPI_ROLE_PUSH_BUTTON, args[2]);
        AtspiAction* action = button ? atspi_accessible_get_action_iface(button.get()) : nullptr;
        if (action == nullptr) {
            return Missing("the button \"" + args[2] + "\"");
        }
        GError* error = nullptr;
        const bool done = atspi_action_do_action(action, 0, &error) != 0;
        g_object_unref(action);
        if (!done) {
            std::fprintf(stderr, "accessible client: \"%s\" was not pressed: %s\n", args[2].c_str(),
                         error != nullptr ? error->message : "");
            g_clear_error(&error);
            return 1;
        }
        return 0;
    }
    if (command == "select" && args.size() == 4) {
        Object table = Named(window.get(), ATSPI_ROLE_TABLE, args[2]);
        if (!table) {
            return Missing("the table \"" + args[2] + "\"");
        }
        const auto rows = Rows(table.get());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (const std::string& cell : rows[r]) {
                if (cell == args[3]) {
                    AtspiTable* iface = atspi_accessible_get_table_iface(table.get());
                    const bool selected =
                        atspi_table_add_row_selection(iface, static_cast<gint>(r), nullptr) != 0;
                    g_object_unref(iface);
                    return selected ? 0 : Missing("a row that can be selected");
                }
            }
        }
        return Missing("a row with \"" + args[3] + "\"");
    }
    if (command == "type" && args.size() == 4) {
        Object field = Find(window.get(), [&](AtspiAccessible* a) {
            if (NameOf(a) != args[2]) {
                return false;
            }
            AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(a);
            if (editable != nullptr) {
                g_object_unref(editable);
            }
            return editable != nullptr;
        });
        AtspiEditableText* text =
            field ? atspi_accessible_get_editable_text_iface(field.get()) : nullptr;
        if (text == nullptr) {
            return Missing("the field \"" + args[2] + "\"");
        }
        const bool set = atspi_editable_text_set_text_contents(text, args[3].c_str(), nullptr) != 0;
        g_object_unref(text);
        return set ? 0 : Missing("a field that takes text");
    }
    if (command == "shows" && args.size() == 3) {
        const Object said = Find(window.get(), [&](AtspiAccessible* a) {
            if (NameOf(a).find(args[2]) != std::string::npos) {
                return true;
            }
            AtspiText* text = atspi_accessible_get_text_iface(a);
            if (text == nullptr) {
                return false;
            }
            const std::string contents = Owned(atspi_text_get_text(text, 0, -1, nullptr));
            g_object_unref(text);
            return contents.find(args[2]) != std::string::npos;
        });
        return said ? 0 : Missing("\"" + args[2] + "\"");
    }
    std::fprintf(stderr,
                 "usage: brelvin_accessible_client WINDOW rows TABLE | press BUTTON | "
                 "select TABLE TEXT | type FIELD TEXT | shows TEXT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Run({"", ""});
    }
    if (atspi_init() < 0) {
        std::fprintf(stderr, "accessible client: the accessibility bus cannot be reached\n");
        return 2;
    }
    const int status = Run(std::vector<std::string>(argv + 1, argv + argc));
    atspi_exit();
    return status;
}
