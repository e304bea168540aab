/*
 * Turns GIO's "network-changed" signal into calls of one listener: the constructor reads the
 * starting availability and connects the signal, and changed() compares each report with the
 * stored value.
 */
#include "sync/network_monitor.h"

#include <gio/gio.h>

namespace penlore::sync {

namespace {

void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self) {
  static_cast<GioNetworkMonitor*>(self)->changed(available != FALSE);
}

}  // namespace

GioNetworkMonitor::GioNetworkMonitor() {
  monitor_ = g_network_monitor_get_default();
  // Without a monitor no signal is connected, and available_ keeps its initial true.
  if (!monitor_) return;
  available_ = g_network_monitor_get_network_available(monitor_) != FALSE;
  handler_ = g_signal_connect(monitor_, "network-changed", G_CALLBACK(onNetworkChanged), this);
}

GioNetworkMonitor::~GioNetworkMonitor() {
  if (monitor_ && handler_) g_signal_handler_disconnect(monitor_, handler_);
}

void GioNetworkMonitor::setListener(Listener listener) { listener_ = std::move(listener); }

void GioNetworkMonitor::changed(bool available) {
  // GIO repeats the signal for every route change; only a change of availability counts.
  if (available == available_) return;
  // Stored before the call, so a listener that asks available() already gets the new value.
  available_ = available;
  if (listener_) listener_(available);
}

}  // namespace penlore::sync
