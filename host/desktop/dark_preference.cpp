/*
 * Works out whether the desktop prefers dark and tells a listener when the answer changes. Two
 * sources feed it: the settings portal over D-Bus, read asynchronously and followed by signals,
 * and GTK's own settings, which decide when the portal states no preference. Callbacks from both
 * end in update(), which compares with the last answer and so absorbs repeated news. The object is
 * passed to those callbacks as a raw pointer, so its destructor must cancel pending calls and
 * disconnect the handlers.
 */
#include "host/desktop/dark_preference.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string_view>

#include "common/log.h"

namespace penlore::host {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The color-scheme number inside an answer: ReadOne gives (v), the older Read gives (v) whose
// variant holds another variant.
unsigned schemeOf(GVariant* value) {
  // Takes a reference of its own, so the caller still releases the value it passed. A value that
  // is not a uint32 in the end counts as 0, no preference.
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  unsigned scheme = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(inner) : 0;
  g_variant_unref(inner);
  return scheme;
}

void onRead(GObject* source, GAsyncResult* result, gpointer data, bool fallbackToRead);

void onReadOne(GObject* source, GAsyncResult* result, gpointer data) { onRead(source, result, data, true); }
void onReadLegacy(GObject* source, GAsyncResult* result, gpointer data) { onRead(source, result, data, false); }

void onRead(GObject* source, GAsyncResult* result, gpointer data, bool fallbackToRead) {
  GError* error = nullptr;
  GVariant* answer = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
  if (!answer) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const bool unknownMethod = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_error_free(error);
    // Must come before any use of data: after a cancel the pointer refers to a destroyed object.
    if (cancelled) return;  // the watcher is gone
    auto* self = static_cast<DarkPreference*>(data);
    // An older portal does not know ReadOne, so the same question goes out once more as Read. That
    // answer arrives with fallbackToRead false, so a second failure cannot loop.
    if (fallbackToRead && unknownMethod) {
      g_dbus_proxy_call(G_DBUS_PROXY(source), "Read", g_variant_new("(ss)", kAppearance, kColorScheme),
                        G_DBUS_CALL_FLAGS_NONE, -1, self->cancellable(), onReadLegacy, self);
      return;
    }
    self->setPortalScheme(0);  // no portal here: GTK's settings decide
    return;
  }
  GVariant* value = g_variant_get_child_value(answer, 0);
  static_cast<DarkPreference*>(data)->setPortalScheme(schemeOf(value));
  g_variant_unref(value);
  g_variant_unref(answer);
}

void readPortal(GDBusProxy* proxy, DarkPreference* self) {
  // An activatable portal that is not running yet is started by the call.
  g_dbus_proxy_call(proxy, "ReadOne", g_variant_new("(ss)", kAppearance, kColorScheme), G_DBUS_CALL_FLAGS_NONE, -1,
                    self->cancellable(), onReadOne, self);
}

void onPortalSignal(GDBusProxy*, gchar*, gchar* signal, GVariant* parameters, gpointer data) {
  // The type is checked first because g_variant_get requires a matching format. The two strings
  // are borrowed from parameters, while value is a new reference and is released below.
  if (std::string_view(signal) != "SettingChanged" || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  // The signal reports changes of other settings too, so both namespace and key must match.
  if (std::string_view(ns) == kAppearance && std::string_view(key) == kColorScheme) {
    static_cast<DarkPreference*>(data)->setPortalScheme(schemeOf(value));
  }
  g_variant_unref(value);
}

// The portal came or went (started late, restarted): read it again.
void onPortalOwner(GObject* proxy, GParamSpec*, gpointer data) {
  auto* self = static_cast<DarkPreference*>(data);
  gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(proxy));
  // Without an owner the last portal answer no longer holds, and 0 hands the decision back to GTK.
  if (owner) {
    readPortal(G_DBUS_PROXY(proxy), self);
  } else {
    self->setPortalScheme(0);
  }
  g_free(owner);
}

void onProxy(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, &error);
  if (!proxy) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    // The portal cannot be reached, so the answer is worked out again from what is known, GTK's
    // settings included.
    if (!cancelled) static_cast<DarkPreference*>(data)->update();
    return;
  }
  static_cast<DarkPreference*>(data)->portalReady(proxy);
}

void onGtkSetting(GObject*, GParamSpec*, gpointer data) { static_cast<DarkPreference*>(data)->update(); }

}  // namespace

bool gtkPrefersDark() {
  GtkSettings* settings = gtk_settings_get_default();
  // GTK has no default settings object when there is no display; that counts as light.
  if (!settings) return false;
  gboolean prefer = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer, "gtk-theme-name", &theme, nullptr);
  const std::string_view name = theme ? theme : "";
  // Matches names such as "Adwaita:dark" and "Adwaita-dark". name points into theme, so the result
  // is computed before theme is freed.
  const bool dark = prefer || endsWith(name, ":dark") || endsWith(name, "-dark");
  g_free(theme);
  return dark;
}

DarkPreference::DarkPreference(Listener listener) : listener_(std::move(listener)), cancellable_(g_cancellable_new()) {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gtkHandlers_[0] = g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(onGtkSetting), this);
    gtkHandlers_[1] = g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(onGtkSetting), this);
  }
  // Gives an answer without waiting for the bus, so the listener can be called from inside the
  // constructor.
  update();
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr, kPortalName,
                           kPortalPath, kSettingsInterface, cancellable_, onProxy, this);
}

DarkPreference::~DarkPreference() {
  // Pending calls then finish with the cancelled error, on which onProxy and onRead return without
  // touching this object.
  g_cancellable_cancel(cancellable_);
  if (GtkSettings* settings = gtk_settings_get_default()) {
    for (unsigned long handler : gtkHandlers_) {
      if (handler) g_signal_handler_disconnect(settings, handler);
    }
  }
  if (portal_) {
    g_signal_handlers_disconnect_by_data(portal_, this);
    g_object_unref(portal_);
  }
  g_object_unref(cancellable_);
}

void DarkPreference::portalReady(GDBusProxy* proxy) {
  // Takes over the reference from onProxy; the destructor releases it. The signals are connected
  // before the first read, so a change made during the read is not missed.
  portal_ = proxy;
  g_signal_connect(portal_, "g-signal", G_CALLBACK(onPortalSignal), this);
  g_signal_connect(portal_, "notify::g-name-owner", G_CALLBACK(onPortalOwner), this);
  readPortal(portal_, this);
}

void DarkPreference::setPortalScheme(unsigned scheme) {
  portalScheme_ = scheme;
  update();
}

void DarkPreference::update() {
  // 1 means dark and 2 means light whatever GTK says; other values leave it to GTK. With the theme
  // "Adwaita-dark", scheme 2 gives light and scheme 0 gives dark.
  const bool dark = portalScheme_ == 1 ? true : portalScheme_ == 2 ? false : gtkPrefersDark();
  if (last_ == dark) return;
  // Stored before the listener runs, so a listener that causes another update() with the same
  // answer is not called again.
  last_ = dark;
  common::logInfo(std::string("[Host] Desktop dark preference: ") + (dark ? "dark" : "light"));
  if (listener_) listener_(dark);
}

}  // namespace penlore::host
