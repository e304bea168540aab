#pragma once
// Single instance per user session over D-Bus: the first instance owns
// "org.com_vantrel_penlore.SingleInstance" and serves ExecuteCallback(as argv, s cwd) of the
// interface org.SingleInstance.DBus at "/org/com_vantrel_penlore/SingleInstance"; a second launch
// finds the name owned, calls ExecuteCallback on the owner and ends with status 0.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;

namespace penlore::host {

struct SingleInstanceNames {
  std::string busId;       // com_vantrel_penlore
  std::string busName;     // org.com_vantrel_penlore.SingleInstance
  std::string objectPath;  // /org/com_vantrel_penlore/SingleInstance
};
SingleInstanceNames singleInstanceNames(std::string_view applicationId);

inline constexpr const char* kSingleInstanceInterface = "org.SingleInstance.DBus";

class SingleInstance {
 public:
  enum class Claim { FirstInstance, AlreadyRunning, Unavailable };

  explicit SingleInstance(std::string_view applicationId);
  ~SingleInstance();  // releases the name
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Serves the object and claims the name, neither replacing an owner nor letting a later one
  // replace this one. onFocus runs on the main loop when a second launch calls in.
  Claim claim(std::function<void()> onFocus);

  // Second launch: on a fresh session-bus connection, calls ExecuteCallback on the owner with
  // argv and cwd and waits for the reply (whose outcome does not matter).
  void notifyRunningInstance(const std::vector<std::string>& argv, const std::string& cwd);

  void release();

 private:
  SingleInstanceNames names_;
  GDBusConnection* connection_ = nullptr;
  unsigned registration_ = 0;
  bool owned_ = false;
  std::function<void()> onFocus_;
};

}  // namespace penlore::host
