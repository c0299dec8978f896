/*
 * Asks systemd's user manager over D-Bus for its Environment property, then picks out the entries
 * a windowed job needs. ManagerEnvironment makes the blocking call and reports failure through
 * `why_not`; GraphicalVariables filters the resulting strings and touches no bus. Neither keeps
 * state between calls.
 */
#include "desktop/graphical_session.h"

#include <gio/gio.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace brelvin::desktop {
namespace {

constexpr gint kCallMilliseconds = 3000;

// Splits at the first '=', so "A=b=c" gives "A". Without one the name is empty, matches no wanted
// variable, and the entry is dropped.
std::string_view NameOf(std::string_view entry) {
    const std::size_t equals = entry.find('=');
    return equals == std::string_view::npos ? std::string_view() : entry.substr(0, equals);
}

}  // namespace

std::vector<std::string> GraphicalVariables(const std::vector<std::string>& manager_environment) {
    std::vector<std::string> chosen;
    bool display = false;
    for (const std::string& entry : manager_environment) {
        const std::string_view name = NameOf(entry);
        const bool wanted =
            std::any_of(std::begin(kGraphicalVariables), std::end(kGraphicalVariables),
                        [&](const char* variable) { return name == variable; });
        // Entries are printed one a line, so a newline in a value would read as a second entry. As
        // unsigned char, UTF-8 bytes from 0x80 up do not compare as negative.
        const bool one_line = std::none_of(entry.begin(), entry.end(),
                                           [](unsigned char c) { return c < 0x20 || c == 0x7f; });
        // "DISPLAY=" has 8 characters, 7 + 1: an empty value is skipped and does not count as a
        // display.
        if (!wanted || !one_line || entry.size() == name.size() + 1) {
            continue;
        }
        display = display || name == "DISPLAY" || name == "WAYLAND_DISPLAY";
        chosen.push_back(entry);
    }
    return display ? chosen : std::vector<std::string>();
}

std::optional<std::vector<std::string>> ManagerEnvironment(GDBusConnection* bus,
                                                           std::string* why_not) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.systemd1.Manager", "Environment"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallMilliseconds, nullptr, &error);
    if (reply == nullptr) {
        *why_not = std::string("the user's service manager does not answer: ") +
                   (error != nullptr ? error->message : "unknown");
        g_clear_error(&error);
        return std::nullopt;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<std::vector<std::string>> environment;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize count = 0;
        // The array is newly allocated but its strings belong to `value`, so they are copied
        // before `value` is released.
        const gchar** entries = g_variant_get_strv(value, &count);
        environment.emplace(entries, entries + count);
        g_free(entries);
    } else {
        *why_not = "the user's service manager's Environment is not a list of strings";
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return environment;
}

}  // namespace brelvin::desktop
