#pragma once
// Driving a manual clock in step with real time, for one-shot tools, benchmarks and integration
// tests that talk to real servers: timers and time limits last as long as in the application,
// and completions that other threads (the HTTP worker) post run on the caller's thread.

#include <chrono>
#include <functional>

#include "common/scheduler.h"

namespace penlore::common {

// Milliseconds since the Unix epoch, by the system clock.
Millis wallClockMillis();

// Runs `clock`'s due work, advancing it with real time, until `finished()` holds or `limit` has
// passed; false on the limit.
bool runInRealTime(ManualScheduler& clock, const std::function<bool()>& finished,
                   std::chrono::milliseconds limit);

}  // namespace penlore::common
