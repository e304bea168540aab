/*
 * Runs only the last action scheduled, once the delay has passed without another schedule() call,
 * or at once on flush().
 */
#include "common/scheduler.h"

namespace penlore::common {

Debouncer::Debouncer(Scheduler& scheduler, Millis delay) : scheduler_(scheduler), delay_(delay) {}

Debouncer::~Debouncer() { cancel(); }

void Debouncer::schedule(std::function<void()> action) {
  action_ = std::move(action);
  if (timer_) scheduler_.cancel(timer_);
  timer_ = scheduler_.after(delay_, [this] {
    // State is cleared before the action runs, so the action may call schedule() again without
    // losing the new timer.
    timer_ = 0;
    auto action = std::move(action_);
    action_ = nullptr;
    if (action) action();
  });
}

void Debouncer::flush() {
  if (!timer_) return;
  scheduler_.cancel(timer_);
  timer_ = 0;
  auto action = std::move(action_);
  action_ = nullptr;
  if (action) action();
}

void Debouncer::cancel() {
  if (timer_) scheduler_.cancel(timer_);
  timer_ = 0;
  action_ = nullptr;
}

}  // namespace penlore::common
