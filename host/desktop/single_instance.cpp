/*
 * Claims a per-user bus name derived from the application id and turns calls from later launches
 * into a focus callback on the main loop. claim() has to come first: it stores the callback,
 * connects, exports the object and asks the bus for the name, and its result tells the caller
 * whether to carry on or to call notifyRunningInstance(). That call needs only the derived names
 * and opens a connection of its own. release() undoes whatever claim() achieved, going by
 * registration_ and owned_, and the destructor runs it before dropping the shared connection.
 */
#include "host/desktop/single_instance.h"

#include <gio/gio.h>

#include "common/log.h"

namespace penlore::host {

namespace {

constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg type='as' name='argv' direction='in'/>"
    "      <arg type='s' name='cwd' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// With this flag the bus answers at once that the name is taken instead of putting the caller in a
// queue, so a second launch can't become the owner later when the first one ends.
constexpr guint32 kDoNotQueue = 4;  // DBUS_NAME_FLAG_DO_NOT_QUEUE; no replace, no replacement
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kExists = 3;

// Every path must answer the invocation exactly once, since each return function takes over its
// reference and the calling launch waits for the reply.
void handleMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                      gpointer userData) {
  if (g_strcmp0(method, "ExecuteCallback") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               "Unknown method");
    return;
  }
  // A null value sends an empty reply. Replying before the callback is queued means the second
  // launch doesn't wait for the focus work.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // argv and cwd are not used. The focus request runs on the main loop.
  auto* focus = static_cast<std::function<void()>*>(userData);
  // Calling an empty std::function would throw, so a claim made without a callback just answers
  // the call.
  if (focus && *focus) {
    // The source carries a pointer to onFocus_, not a copy, so the SingleInstance has to stay
    // alive until the queued call has run.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* fn = static_cast<std::function<void()>*>(data);
          (*fn)();
          // Removes the source after one run; each incoming call queues its own.
          return G_SOURCE_REMOVE;
        },
        focus, nullptr);
  }
}

const GDBusInterfaceVTable kVTable = {handleMethodCall, nullptr, nullptr, {nullptr}};

}  // namespace

SingleInstanceNames singleInstanceNames(std::string_view applicationId) {
  SingleInstanceNames names;
  names.busId = std::string(applicationId);
  for (char& c : names.busId) {
    // A dot would start a new element of the bus name and a hyphen isn't allowed in an object
    // path, so "a.b-c" becomes "a_b_c". Ids that differ only in these characters share one name.
    if (c == '.' || c == '-') c = '_';
  }
  names.busName = "org." + names.busId + ".SingleInstance";
  names.objectPath = "/org/" + names.busId + "/SingleInstance";
  return names;
}

SingleInstance::SingleInstance(std::string_view applicationId)
    : names_(singleInstanceNames(applicationId)) {}

SingleInstance::~SingleInstance() {
  release();
  if (connection_) g_object_unref(connection_);
}

SingleInstance::Claim SingleInstance::claim(std::function<void()> onFocus) {
  onFocus_ = std::move(onFocus);
  GError* error = nullptr;
  connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection_) {
    common::logWarning(std::string("[SingleInstance] No session bus, running without single-instance protection: ") +
                       (error ? error->message : "unknown error"));
    g_clear_error(&error);
    return Claim::Unavailable;
  }
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // The object is exported before the name is requested, so a launch that finds the name owned can
  // call it straight away. The callback's address goes along as user data and reaches
  // handleMethodCall.
  registration_ = g_dbus_connection_register_object(connection_, names_.objectPath.c_str(),
                                                    info->interfaces[0], &kVTable, &onFocus_,
                                                    nullptr, &error);
  g_dbus_node_info_unref(info);
  if (!registration_) {
    common::logWarning(std::string("[SingleInstance] Cannot serve the single-instance object: ") +
                       (error ? error->message : "unknown error"));
    // Failure here is only logged and the name is still requested, so later launches can still
    // detect this one. The error must be null again before the next call reuses it.
    g_clear_error(&error);
  }
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", names_.busName.c_str(), kDoNotQueue),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (!reply) {
    common::logWarning(std::string("[SingleInstance] Name request failed, running without single-instance protection: ") +
                       (error ? error->message : "unknown error"));
    g_clear_error(&error);
    return Claim::Unavailable;
  }
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  if (result == kPrimaryOwner) {
    owned_ = true;
    return Claim::FirstInstance;
  }
  // Another process owns the name, so calls sent to it never arrive here and the object is
  // withdrawn.
  if (registration_) {
    g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
  }
  // Replies other than 1 and 3 count as Unavailable, not as proof of a running instance.
  return result == kExists ? Claim::AlreadyRunning : Claim::Unavailable;
}

void SingleInstance::notifyRunningInstance(const std::vector<std::string>& argv,
                                           const std::string& cwd) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) {
    g_clear_error(&error);
    return;
  }
  // The message-bus flag makes GDBus register with the bus on connecting, without which the owner
  // couldn't be addressed by name.
  GDBusConnection* fresh = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!fresh) {
    g_clear_error(&error);
    return;
  }
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
  for (const auto& arg : argv) {
    // D-Bus strings must be UTF-8; an argument that is not is passed as its valid prefix.
    const gchar* end = nullptr;
    g_utf8_validate(arg.data(), static_cast<gssize>(arg.size()), &end);
    g_variant_builder_add(&args, "s", std::string(arg.data(), end).c_str());
  }
  // Waits at most 5000 ms, so an owner that hangs can't hold up the second launch for longer.
  GVariant* reply = g_dbus_connection_call_sync(
      fresh, names_.busName.c_str(), names_.objectPath.c_str(), kSingleInstanceInterface,
      "ExecuteCallback", g_variant_new("(ass)", &args, cwd.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply) g_variant_unref(reply);
  g_clear_error(&error);
  // This connection is private to the call, so it is closed here; the shared one from claim() is
  // only unreferenced.
  g_dbus_connection_close_sync(fresh, nullptr, nullptr);
  g_object_unref(fresh);
}

void SingleInstance::release() {
  // Nothing to undo if claim() never ran or found no session bus.
  if (!connection_) return;
  if (registration_) {
    g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
  }
  if (owned_) {
    // Cleared before the call, so a second release(), such as the destructor's after an explicit
    // one, doesn't send ReleaseName again.
    owned_ = false;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", names_.busName.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
}

}  // namespace penlore::host
