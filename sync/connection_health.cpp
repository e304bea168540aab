/*
 * Classifies the backend connection from timed probes and decides when to probe again. Each check
 * runs the probe through withTimeout; its outcome and duration set the state, and a failure arms a
 * reconnection timer that works beside the periodic one. Callbacks may outlive the object, so they
 * test a weak reference to alive_ before touching it.
 */
#include "sync/connection_health.h"

#include <algorithm>

namespace penlore::sync {

const char* connectionStateName(ConnectionState state) {
  switch (state) {
    case ConnectionState::Unknown: return "unknown";
    case ConnectionState::Online: return "online";
    case ConnectionState::Degraded: return "degraded";
    case ConnectionState::Offline: return "offline";
  }
  return "unknown";
}

// Sends nothing; the state stays Unknown until a check runs or a call times out.
ConnectionHealth::ConnectionHealth(common::Scheduler& scheduler, bool configured, Probe probe)
    : scheduler_(scheduler), configured_(configured), probe_(std::move(probe)) {}

ConnectionHealth::~ConnectionHealth() {
  *alive_ = false;
  // Callbacks test whether their weak reference has expired, so it is this reset that keeps late
  // answers and time limits from using the destroyed object.
  alive_.reset();
  if (periodicTimer_) scheduler_.cancel(periodicTimer_);
  if (reconnectTimer_) scheduler_.cancel(reconnectTimer_);
}

void ConnectionHealth::start() {
  // Dropping the earlier timer keeps a second start() from running two periodic chains.
  if (periodicTimer_) scheduler_.cancel(periodicTimer_);
  periodicTimer_ = 0;
  checkNow();
  schedulePeriodic();
  common::logInfo("[ConnectionHealth] Initialized with periodic checks");
}

void ConnectionHealth::schedulePeriodic() {
  periodicTimer_ = scheduler_.after(HEALTH_CHECK_INTERVAL_MS, [this] {
    periodicTimer_ = 0;
    // Re-armed before the check, so a stop() called from a listener during the check cancels the
    // new timer too.
    schedulePeriodic();
    checkNow();
  });
}

void ConnectionHealth::stop() {
  if (periodicTimer_) scheduler_.cancel(periodicTimer_);
  if (reconnectTimer_) scheduler_.cancel(reconnectTimer_);
  periodicTimer_ = reconnectTimer_ = 0;
  common::logInfo("[ConnectionHealth] Cleaned up");
}

void ConnectionHealth::setState(ConnectionState state) {
  if (state == state_) return;
  common::logInfo(std::string("[ConnectionHealth] State changed: ") + connectionStateName(state_) +
                  " -> " + connectionStateName(state));
  state_ = state;
}

// Reached from withTimeout for any call that runs out of time. For a health check the failure
// handler follows at once and moves the state on to Offline; other calls leave it Degraded.
void ConnectionHealth::timedOut(const std::string& label) {
  common::logWarning("[ConnectionHealth] " + label + " timed out");
  setState(ConnectionState::Degraded);
}

void ConnectionHealth::checkNow(std::function<void(bool)> done) {
  if (!configured_) {
    common::logInfo("[ConnectionHealth] Supabase not configured");
    setState(ConnectionState::Offline);
    if (done) done(false);
    return;
  }
  if (!probe_) {
    common::logInfo("[ConnectionHealth] Supabase client not available");
    setState(ConnectionState::Offline);
    if (done) done(false);
    return;
  }
  const common::Millis started = scheduler_.now();
  std::weak_ptr<bool> alive = alive_;
  // Shared because both the completion and the catch block below may have to report.
  auto report = std::make_shared<std::function<void(bool)>>(std::move(done));
  auto finished = [this, alive, started, report](common::Result<void> result) {
    if (alive.expired()) return;
    if (!result.ok()) {
      onCheckFailed(result.errorMessage());
      if (*report) (*report)(false);
      return;
    }
    const common::Millis elapsed = scheduler_.now() - started;
    const ConnectionState before = state_;
    // Exactly 2000 ms still counts as online. A slow answer keeps attempts_, so a later failure
    // continues the back-off where it was.
    if (elapsed > SLOW_RESPONSE_THRESHOLD_MS) {
      common::logWarning("[ConnectionHealth] Health check passed but slow (" +
                         std::to_string(elapsed) + "ms) - degraded");
      setState(ConnectionState::Degraded);
    } else {
      common::logInfo("[ConnectionHealth] Health check passed (" + std::to_string(elapsed) +
                      "ms) - online");
      setState(ConnectionState::Online);
      attempts_ = 0;
    }
    // Unknown to Online is no recovery, so a good first check does not call the listener. Offline
    // to Degraded is one, and a later step to Online is another.
    const bool recovered = (before == ConnectionState::Offline && state_ != ConnectionState::Offline) ||
                           (before == ConnectionState::Degraded && state_ == ConnectionState::Online);
    if (recovered && recovered_) recovered_();
    if (*report) (*report)(true);
  };
  try {
    withTimeout<void>(probe_, HEALTH_CHECK_TIMEOUT_MS, "health-check", std::move(finished));
  } catch (const std::exception& e) {
    common::logError(std::string("[ConnectionHealth] Manual health check failed: ") + e.what());
    if (*report) (*report)(false);
  }
}

void ConnectionHealth::onCheckFailed(const std::string& error) {
  common::logWarning("[ConnectionHealth] Health check failed: " + error);
  ++attempts_;
  setState(ConnectionState::Offline);
  // Periodic checks can fail while a reconnection is pending; replacing the timer keeps at most
  // one.
  if (reconnectTimer_) scheduler_.cancel(reconnectTimer_);
  common::Millis delay = RECONNECT_BASE_DELAY_MS;
  // Attempts 1 to 4 wait 5, 10, 20 and 40 s. The fifth reaches 80 s and is cut to 60. Stopping at
  // the maximum also keeps the doubling from overflowing after many failures.
  for (int i = 1; i < attempts_ && delay < RECONNECT_MAX_DELAY_MS; ++i) delay *= 2;
  delay = std::min(delay, RECONNECT_MAX_DELAY_MS);
  common::logInfo("[ConnectionHealth] Scheduling reconnection in " + std::to_string(delay / 1000) +
                  "s (attempt " + std::to_string(attempts_) + ")");
  reconnectTimer_ = scheduler_.after(delay, [this] {
    reconnectTimer_ = 0;
    checkNow();
  });
}

}  // namespace penlore::sync
