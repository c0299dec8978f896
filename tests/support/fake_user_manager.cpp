// The user's service manager's one D-Bus property that Brelvin reads
// (org.freedesktop.systemd1.Manager's Environment), on a private session
// bus, for machines where the tests cannot run systemd --user: the
// environment is read afresh from the file named on the command line at
// every Get, so a test changes the session by rewriting it (one NAME=VALUE
// a line). Serves until it is stopped.
//
//   fake-user-manager ENVIRONMENT_FILE    (on DBUS_SESSION_BUS_ADDRESS)
#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.systemd1.Manager'>"
    "<property name='Environment' type='as' access='read'/>"
    "</interface></node>";

GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* property, GError** error, gpointer file) {
    if (g_strcmp0(property, "Environment") != 0) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no %s", property);
        return nullptr;
    }
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("as"));
    std::ifstream in(static_cast<const char*>(file));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            g_variant_builder_add(&entries, "s", line.c_str());
        }
    }
    return g_variant_builder_end(&entries);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake-user-manager ENVIRONMENT_FILE\n");
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "fake-user-manager: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable kVtable = {nullptr, GetProperty, nullptr, {nullptr}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/systemd1", node->interfaces[0],
                                      &kVtable, argv[1], nullptr, &error);
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.systemd1", 4U), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (owned == nullptr) {
        std::fprintf(stderr, "fake-user-manager: %s\n", error->message);
        return 1;
    }
    g_variant_unref(owned);
    std::fprintf(stderr, "fake-user-manager: serving\n");
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
