/*
 * Lets a ManualScheduler follow the system clock by polling, so its timers fire while the calling
 * thread waits for a condition.
 */
#include "common/real_time.h"

#include <thread>

namespace penlore::common {

Millis wallClockMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool runInRealTime(ManualScheduler& clock, const std::function<bool()>& finished,
                   std::chrono::milliseconds limit) {
  // The limit uses the steady clock, so setting the system time neither shortens nor extends it.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!finished()) {
    clock.runPending();
    if (finished()) break;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    // The guard keeps a system clock that was set back from giving a negative step.
    if (const Millis now = wallClockMillis(); now > clock.now()) clock.advance(now - clock.now());
  }
  return true;
}

}  // namespace penlore::common
