#pragma once
// The event loop of a one-shot command that talks to the backend: a manual clock kept in step
// with real time (common/real_time.h).

#include <chrono>
#include <functional>

#include "common/real_time.h"
#include "common/scheduler.h"

namespace penlore::cli {

class RealTimeLoop {
 public:
  // Runs until `finished()` holds or `limit` passes; false on the limit.
  bool runUntil(const std::function<bool()>& finished, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return common::runInRealTime(clock, finished, limit);
  }
  bool runUntil(const bool& finished, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return runUntil([&finished] { return finished; }, limit);
  }

  common::ManualScheduler clock{common::wallClockMillis()};
};

}  // namespace penlore::cli
