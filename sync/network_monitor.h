#pragma once
// The operating system's network-online and network-offline notifications behind a small
// interface: the application uses GIO's GNetworkMonitor, tests drive ManualNetworkMonitor.
// Listeners hear only of changes of availability, never of repeats.

#include <functional>

typedef struct _GNetworkMonitor GNetworkMonitor;

namespace penlore::sync {

class NetworkMonitor {
 public:
  using Listener = std::function<void(bool available)>;
  virtual ~NetworkMonitor() = default;
  // Whether the system reports a usable network.
  virtual bool available() const = 0;
  // Replaces the listener; an empty one unregisters.
  virtual void setListener(Listener listener) = 0;
};

// GNetworkMonitor's "network-changed" signal, on the thread-default GLib main context of the
// thread that made it.
class GioNetworkMonitor final : public NetworkMonitor {
 public:
  GioNetworkMonitor();
  ~GioNetworkMonitor() override;
  GioNetworkMonitor(const GioNetworkMonitor&) = delete;
  GioNetworkMonitor& operator=(const GioNetworkMonitor&) = delete;

  bool available() const override { return available_; }
  void setListener(Listener listener) override;

  // Called by the signal handler.
  void changed(bool available);

 private:
  GNetworkMonitor* monitor_ = nullptr;  // not owned: GIO's default monitor
  unsigned long handler_ = 0;
  bool available_ = true;
  Listener listener_;
};

// A monitor whose availability the caller sets (tests, or hosts without a platform monitor).
class ManualNetworkMonitor final : public NetworkMonitor {
 public:
  explicit ManualNetworkMonitor(bool available = true) : available_(available) {}
  bool available() const override { return available_; }
  void setListener(Listener listener) override { listener_ = std::move(listener); }
  bool hasListener() const { return static_cast<bool>(listener_); }

  void setAvailable(bool available) {
    if (available == available_) return;
    available_ = available;
    if (listener_) listener_(available);
  }

 private:
  bool available_;
  Listener listener_;
};

}  // namespace penlore::sync
