#pragma once
// The event loop of a one-shot command that talks to the backend: a manual clock kept in step
// with real time, so timers (throttle pauses, time limits) last as long as in the application,
// and completions posted by the HTTP worker run here.

#include <chrono>
#include <functional>
#include <thread>

#include "common/scheduler.h"

namespace penlore::cli {

inline common::Millis wallClock() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class RealTimeLoop {
 public:
  RealTimeLoop() : clock(wallClock()) {}

  // Runs until `finished()` holds or `limit` passes; false on the limit.
  bool runUntil(const std::function<bool()>& finished, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!finished()) {
      clock.runPending();
      if (finished()) break;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (const common::Millis now = wallClock(); now > clock.now()) clock.advance(now - clock.now());
    }
    return true;
  }
  bool runUntil(const bool& finished, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return runUntil([&finished] { return finished; }, limit);
  }

  common::ManualScheduler clock;
};

}  // namespace penlore::cli
