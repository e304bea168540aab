#pragma once
// The desktop's dark preference, followed live: the settings portal's
// `org.freedesktop.appearance` `color-scheme` (1 prefer dark, 2 prefer light) over the session
// bus, and where the portal is missing or has no preference, GTK's own settings
// (`gtk-application-prefer-dark-theme`, or a theme whose name ends in ":dark" or "-dark").
// The listener hears the first value at once and every change after it, on the main thread.

#include <functional>
#include <optional>

typedef struct _GDBusProxy GDBusProxy;
typedef struct _GCancellable GCancellable;

namespace penlore::host {

class DarkPreference {
 public:
  using Listener = std::function<void(bool dark)>;
  explicit DarkPreference(Listener listener);
  ~DarkPreference();
  DarkPreference(const DarkPreference&) = delete;
  DarkPreference& operator=(const DarkPreference&) = delete;

  bool dark() const { return last_.value_or(false); }

  // For the GLib trampolines.
  GCancellable* cancellable() const { return cancellable_; }
  void portalReady(GDBusProxy* proxy);
  void setPortalScheme(unsigned scheme);
  void update();

 private:
  Listener listener_;
  GCancellable* cancellable_ = nullptr;
  GDBusProxy* portal_ = nullptr;
  unsigned portalScheme_ = 0;  // 0: no preference, or no portal
  std::optional<bool> last_;
  unsigned long gtkHandlers_[2] = {0, 0};
};

// Whether GTK's settings ask for a dark appearance.
bool gtkPrefersDark();

}  // namespace penlore::host
