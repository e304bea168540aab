#pragma once
// Process-wide watch over the backend connection: periodic probes of the authentication
// service, the online / degraded / offline classification, exponential reconnection back-off
// while the backend cannot be reached, and the time limit every remote call runs under.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/async.h"
#include "common/log.h"
#include "common/scheduler.h"

namespace penlore::sync {

enum class ConnectionState { Unknown, Online, Degraded, Offline };
const char* connectionStateName(ConnectionState state);

inline constexpr common::Millis HEALTH_CHECK_INTERVAL_MS = 30000;
inline constexpr common::Millis HEALTH_CHECK_TIMEOUT_MS = 10000;
inline constexpr common::Millis SLOW_RESPONSE_THRESHOLD_MS = 2000;
inline constexpr common::Millis RECONNECT_BASE_DELAY_MS = 5000;
inline constexpr common::Millis RECONNECT_MAX_DELAY_MS = 60000;
inline constexpr common::Millis REQUEST_TIMEOUT_MS = 5000;

class ConnectionHealth {
 public:
  // A request to the backend's authentication service that needs the network; it completes
  // with success when the service answered.
  using Probe = std::function<void(common::Completion<void>)>;

  // `configured`: whether the backend address and key are set. An empty probe means that no
  // client is available.
  ConnectionHealth(common::Scheduler& scheduler, bool configured, Probe probe);
  ~ConnectionHealth();
  ConnectionHealth(const ConnectionHealth&) = delete;
  ConnectionHealth& operator=(const ConnectionHealth&) = delete;

  // Runs a check at once and then every HEALTH_CHECK_INTERVAL_MS.
  void start();
  // Cancels the periodic and the reconnection timer.
  void stop();

  ConnectionState state() const { return state_; }
  int reconnectAttempts() const { return attempts_; }
  void resetAttempts() { attempts_ = 0; }

  // Called when a check finds the backend usable again after it was offline, or online after
  // it was degraded (a slow answer or a call that ran out of time): work that waited for the
  // connection can go now. One listener; an empty function removes it.
  void onRecovered(std::function<void()> listener) { recovered_ = std::move(listener); }

  // Runs a check; `done` (optional) learns whether the backend is reachable (online or
  // degraded).
  void checkNow(std::function<void(bool)> done = {});

  // Runs `operation` and passes on its result, unless `limitMs` passes first: then logs
  // "[ConnectionHealth] <label> timed out", marks the connection degraded and fails with
  // "<label> timed out after <limit>ms". The operation is not cancelled; its late result is
  // dropped.
  template <typename T>
  void withTimeout(std::function<void(common::Completion<T>)> operation, common::Millis limitMs,
                   std::string label, common::Completion<T> done);
  template <typename T>
  void withTimeout(std::function<void(common::Completion<T>)> operation, common::Millis limitMs,
                   common::Completion<T> done) {
    withTimeout<T>(std::move(operation), limitMs, "operation", std::move(done));
  }

 private:
  void setState(ConnectionState state);
  void timedOut(const std::string& label);
  void onCheckFailed(const std::string& error);
  void schedulePeriodic();

  common::Scheduler& scheduler_;
  bool configured_;
  Probe probe_;
  ConnectionState state_ = ConnectionState::Unknown;
  int attempts_ = 0;
  common::TimerId periodicTimer_ = 0;
  common::TimerId reconnectTimer_ = 0;
  std::function<void()> recovered_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <typename T>
void ConnectionHealth::withTimeout(std::function<void(common::Completion<T>)> operation,
                                   common::Millis limitMs, std::string label,
                                   common::Completion<T> done) {
  struct Race {
    bool settled = false;
    common::TimerId timer = 0;
    common::Completion<T> done;
  };
  auto race = std::make_shared<Race>();
  race->done = std::move(done);
  std::weak_ptr<bool> alive = alive_;
  race->timer = scheduler_.after(limitMs, [this, race, alive, label, limitMs] {
    if (race->settled) return;
    race->settled = true;
    if (!alive.expired()) timedOut(label);
    race->done(common::Error{label + " timed out after " + std::to_string(limitMs) + "ms",
                             "timeout"});
  });
  auto settle = [this, race, alive](common::Result<T> result) {
    if (race->settled) return;
    race->settled = true;
    if (!alive.expired()) scheduler_.cancel(race->timer);
    race->done(std::move(result));
  };
  try {
    operation(settle);
  } catch (const std::exception& e) {
    settle(common::Error{e.what()});
  }
}

}  // namespace penlore::sync
