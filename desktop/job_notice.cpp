/*
 * Sends one desktop notification and, where the server offers actions and there is a file, runs
 * the thread's main context until the user acts, the notice closes, the bus closes or time runs
 * out. The callbacks only record what happened in a Waiting on ShowJobNotice's stack; the file or
 * folder is opened after the loop has ended. Callbacks run only while that loop iterates the
 * context, so Waiting needs no lock.
 */
#include "desktop/job_notice.h"

#include <gio/gio.h>

#include <algorithm>
#include <vector>

#include "platform/module_path.h"
#include "platform/shell_open.h"

namespace brelvin::desktop {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Bounds each bus call, not the wait for the user, which is ShowJobNotice's `wait`.
constexpr gint kCallMilliseconds = 5000;
// The click on the notice is its "default" action (servers show no button
// for it); the other is a button of its own.
constexpr const char* kOpenAction = "default";
constexpr const char* kFolderAction = "folder";

// Owns one reference to a reply, null when the call failed. It must not be copied: both copies
// would release the same reference.
struct Variant {
    GVariant* value = nullptr;
    ~Variant() {
        if (value != nullptr) {
            g_variant_unref(value);
        }
    }
};

// A failed call gives an empty list, so the notice is then sent without actions and with its body
// unescaped.
std::vector<std::string> Capabilities(GDBusConnection* bus) {
    Variant reply{g_dbus_connection_call_sync(
        bus, kService, kPath, kService, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
        G_DBUS_CALL_FLAGS_NONE, kCallMilliseconds, nullptr, nullptr)};
    std::vector<std::string> capabilities;
    if (reply.value != nullptr) {
        GVariantIter* iterator = nullptr;
        g_variant_get(reply.value, "(as)", &iterator);
        const gchar* capability = nullptr;
        while (g_variant_iter_next(iterator, "&s", &capability)) {
            capabilities.emplace_back(capability);
        }
        g_variant_iter_free(iterator);
    }
    return capabilities;
}

bool Has(const std::vector<std::string>& list, const char* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Shows the file in the file manager, or opens its folder.
bool ShowInFolder(GDBusConnection* bus, const std::string& file) {
    // Null when the path is not absolute, since a file URI needs a full path; the folder is then
    // opened instead.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (uri != nullptr) {
        const gchar* uris[] = {uri, nullptr};
        GError* error = nullptr;
        // "(^ass)" reads as ^as, a null-terminated C array sent as a string array, then s, the
        // startup id. Only the call's success counts, so no reply type is asked for.
        Variant reply{g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, kCallMilliseconds, nullptr, &error)};
        g_free(uri);
        if (reply.value != nullptr) {
            return true;
        }
        g_clear_error(&error);
    }
    const std::string folder = platform::DirectoryPart(file);
    return platform::ShellOpen(folder.empty() ? "." : folder);
}

// What the callbacks report to the loop. It lives on ShowJobNotice's stack, so every callback
// given its address must be removed before that function returns.
struct Waiting {
    guint32 id = 0;
    std::string action;
    bool closed = false;
    bool timed_out = false;
};

// The subscription filters on neither signal name nor notice id, so signals about other notices
// can arrive here too and are told apart by id. The types are checked first because g_variant_get
// requires a matching format.
void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
              GVariant* parameters, gpointer data) {
    auto* waiting = static_cast<Waiting*>(data);
    guint32 id = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (id == waiting->id) {
            waiting->action = action;
        }
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        // Kept once set: one loop iteration can dispatch several signals, and the closing of
        // notice 9 must not undo that of notice 7.
        waiting->closed = waiting->closed || id == waiting->id;
    }
}

// No further signal can arrive on a closed connection; without this the loop would sit until the
// timeout.
void OnBusClosed(GDBusConnection*, gboolean, GError*, gpointer data) {
    static_cast<Waiting*>(data)->closed = true;  // the session has ended
}

// Removal detaches the source from its context, but ShowJobNotice still holds a reference, so its
// later destroy and unref stay valid.
gboolean OnTimeout(gpointer data) {
    static_cast<Waiting*>(data)->timed_out = true;
    return G_SOURCE_REMOVE;
}

}  // namespace

NoticeEnd ShowJobNotice(GDBusConnection* bus, const JobNotice& notice, std::chrono::seconds wait,
                        std::string* why_not) {
    // The bus's signals and its closing arrive on the context that was this
    // thread's default when it connected: the one waited on here.
    GMainContext* context = g_main_context_ref_thread_default();
    Waiting waiting;
    // Subscribed before Notify so that a quick click is not missed. A signal that arrives before
    // the id is known stays queued until the loop runs.
    const guint subscription =
        g_dbus_connection_signal_subscribe(bus, kService, kService, nullptr, kPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, &waiting, nullptr);

    const std::vector<std::string> capabilities = Capabilities(bus);
    const bool with_actions = !notice.file.empty() && Has(capabilities, "actions");
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    if (with_actions) {
        // The list is flat, key then label, so these four words make two actions.
        for (const char* word : {kOpenAction, "Open", kFolderAction, "Show in folder"}) {
            g_variant_builder_add(&actions, "s", word);
        }
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(notice.failed ? 2 : 1));
    g_variant_builder_add(
        &hints, "{sv}", "category",
        g_variant_new_string(notice.failed ? "transfer.error" : "transfer.complete"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("brelvin"));
    // A server that reads markup in the body must not read the file's name
    // or the message as markup.
    gchar* body = Has(capabilities, "body-markup") ? g_markup_escape_text(notice.body.c_str(), -1)
                                                   : g_strdup(notice.body.c_str());
    GError* error = nullptr;
    // The 0 asks for a new notice rather than replacing one, and -1 leaves the expiry to the
    // server. g_variant_new consumes both builders and copies the body, so only `body` is left to
    // free.
    Variant reply{g_dbus_connection_call_sync(
        bus, kService, kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", "Brelvin", 0U, notice.failed ? "dialog-error" : "scanner",
                      notice.summary.c_str(), body, &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallMilliseconds, nullptr, &error)};
    g_free(body);
    NoticeEnd end = NoticeEnd::kShown;
    if (reply.value == nullptr) {
        *why_not = std::string("no notification service: ") +
                   (error != nullptr ? error->message : "unknown");
        g_clear_error(&error);
        end = NoticeEnd::kNoService;
    } else if (with_actions) {
        g_variant_get(reply.value, "(u)", &waiting.id);
        GSource* timeout = g_timeout_source_new_seconds(static_cast<guint>(wait.count()));
        g_source_set_callback(timeout, OnTimeout, &waiting, nullptr);
        // Attached to the context iterated below; on another one it would not fire here.
        g_source_attach(timeout, context);
        const gulong closing = g_signal_connect(bus, "closed", G_CALLBACK(OnBusClosed), &waiting);
        // TRUE blocks until something is ready, so the loop does not spin.
        while (waiting.action.empty() && !waiting.closed && !waiting.timed_out) {
            g_main_context_iteration(context, TRUE);
        }
        g_signal_handler_disconnect(bus, closing);
        g_source_destroy(timeout);
        g_source_unref(timeout);
        // `closed` is not consulted: a server may close the notice right after a click, and the
        // click still counts. If opening fails, the result stays kShown.
        if (waiting.action == kOpenAction && platform::ShellOpen(notice.file)) {
            end = NoticeEnd::kOpened;
        } else if (waiting.action == kFolderAction && ShowInFolder(bus, notice.file)) {
            end = NoticeEnd::kShownInFolder;
        }
    }
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_context_unref(context);
    return end;
}

}  // namespace brelvin::desktop
