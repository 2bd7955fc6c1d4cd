// A Secret Service that never answers: it owns org.freedesktop.secrets on the session bus and
// drops every call it receives, as a stuck keyring daemon does. Prints "READY" once it owns the
// name; ends on SIGTERM or SIGINT.
#include <cstdio>
#include <gio/gio.h>
#include <glib-unix.h>

namespace {

GDBusMessage* dropCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

void nameAcquired(GDBusConnection*, const gchar*, gpointer) {
    std::printf("READY\n");
    std::fflush(stdout);
}

void nameLost(GDBusConnection*, const gchar* name, gpointer loop) {
    std::fprintf(stderr, "could not own %s\n", name);
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

gboolean quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

} // namespace

int main() {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        std::fprintf(stderr, "no session bus: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_dbus_connection_add_filter(connection, dropCalls, nullptr, nullptr);
    const guint owner = g_bus_own_name_on_connection(connection, "org.freedesktop.secrets", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                     nameAcquired, nameLost, loop, nullptr);
    g_unix_signal_add(SIGTERM, quit, loop);
    g_unix_signal_add(SIGINT, quit, loop);
    g_main_loop_run(loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(loop);
    g_object_unref(connection);
    return 0;
}
