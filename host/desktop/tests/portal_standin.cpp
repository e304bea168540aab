// A stand-in for the desktop's settings portal, for the desktop test: owns
// org.freedesktop.portal.Desktop on the session bus and answers Read/ReadOne for
// org.freedesktop.appearance color-scheme. SIGUSR1 flips the scheme between dark (1) and light
// (2) and sends SettingChanged, as the real portal does when the user switches.
//   penlore_portal_standin dark|light

#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// GDBus checks incoming arguments against these signatures before dispatching, which is why onCall
// can unpack two strings without testing the type.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// One instance lives in main and reaches the callbacks as user data. scheme holds 1 or 2, and
// connection stays null until onBus runs.
struct Portal {
  guint32 scheme = 2;
  GDBusConnection* connection = nullptr;
  GMainLoop* loop = nullptr;
};

void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  // The & in the format borrows the strings from parameters, so they must not be freed or used
  // after the call.
  g_variant_get(parameters, "(&s&s)", &ns, &key);
  if (std::strcmp(ns, "org.freedesktop.appearance") != 0 || std::strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(portal->scheme);
  // Read wraps the value once more than ReadOne.
  if (std::strcmp(method, "Read") == 0) value = g_variant_new_variant(value);
  // The "(v)" format adds one variant layer itself. With scheme 1, ReadOne answers (<uint32 1>)
  // and Read answers (<<uint32 1>>).
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

// The property name can be ignored because version is the only property declared.
GVariant* onProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
  return g_variant_new_uint32(2);
}

gboolean onFlip(gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  // Updated before the signal goes out, so a client that reads again on SettingChanged gets the
  // new value.
  portal->scheme = portal->scheme == 1 ? 2 : 1;
  // A null destination broadcasts the signal to all subscribers. The value has a single variant
  // layer, as in ReadOne.
  g_dbus_connection_emit_signal(portal->connection, nullptr, "/org/freedesktop/portal/desktop",
                                "org.freedesktop.portal.Settings", "SettingChanged",
                                g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                              g_variant_new_uint32(portal->scheme)),
                                nullptr);
  std::printf("color-scheme %u\n", portal->scheme);
  // Output to a pipe is block-buffered, so without the flush a script waiting for this line
  // wouldn't see it in time.
  std::fflush(stdout);
  // Keeps the source installed, so later signals flip the scheme again.
  return G_SOURCE_CONTINUE;
}

// Runs once the bus is connected but before the name is requested, so the object is already in
// place when clients can find the name.
void onBus(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* portal = static_cast<Portal*>(data);
  portal->connection = connection;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {onCall, onProperty, nullptr, {}};
  g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable,
                                    portal, nullptr, nullptr);
  g_dbus_node_info_unref(info);
}

void onName(GDBusConnection*, const gchar*, gpointer) {
  std::printf("portal ready\n");
  std::fflush(stdout);
}

// Also called when the bus can't be reached or the name already has an owner, so in those cases
// the program ends instead of waiting.
void onLost(GDBusConnection*, const gchar*, gpointer data) { g_main_loop_quit(static_cast<Portal*>(data)->loop); }

}  // namespace

int main(int argc, char** argv) {
  Portal portal;
  // A missing argument or one other than "dark" starts in light.
  portal.scheme = argc > 1 && std::strcmp(argv[1], "dark") == 0 ? 1 : 2;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  portal.loop = loop;
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, onBus, onName,
                 onLost, &portal, nullptr);
  // GLib runs the handler from the main loop, not in signal context, so onFlip may use D-Bus and
  // stdio.
  g_unix_signal_add(SIGUSR1, onFlip, &portal);
  // Quitting the loop lets main return 0. The unary plus turns the lambda into the plain function
  // pointer GLib expects.
  g_unix_signal_add(SIGTERM, +[](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
