/*
 * A scheduler whose clock moves only when advance is called, so timers run in a repeatable order
 * without real waiting. after files each timer in timers_ by due time and in dueById_ by id, and
 * both must change together under the mutex. advance drains due timers through runOneDue.
 */
#include "common/scheduler.h"

namespace penlore::common {

ManualScheduler::ManualScheduler(Millis start) : now_(start) {}

Millis ManualScheduler::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualScheduler::post(std::function<void()> fn) { after(0, std::move(fn)); }

TimerId ManualScheduler::after(Millis delay, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  TimerId id = nextId_++;
  Millis due = now_ + (delay < 0 ? 0 : delay);
  // The id in the key breaks ties, so timers due at the same time run in the order they were
  // added.
  timers_.emplace(std::make_pair(due, id), std::move(fn));
  dueById_.emplace(id, due);
  return id;
}

bool ManualScheduler::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  auto it = dueById_.find(id);
  // Also false for a timer that has begun to run, since runOneDue removes it before calling it.
  if (it == dueById_.end()) return false;
  timers_.erase({it->second, id});
  dueById_.erase(it);
  return true;
}

bool ManualScheduler::runOneDue(Millis limit) {
  std::function<void()> fn;
  {
    std::lock_guard lock(mutex_);
    if (timers_.empty()) return false;
    auto first = timers_.begin();
    if (first->first.first > limit) return false;
    // The callback sees its own due time as now; the clock never goes back.
    if (first->first.first > now_) now_ = first->first.first;
    fn = std::move(first->second);
    dueById_.erase(first->first.second);
    timers_.erase(first);
  }
  // Called without the lock, so the callback may itself use after, cancel or now.
  fn();
  return true;
}

void ManualScheduler::advance(Millis ms) {
  Millis target;
  {
    std::lock_guard lock(mutex_);
    target = now_ + (ms < 0 ? 0 : ms);
  }
  // Timers added by callbacks run too if due by the target: from 0, advance(100) runs a timer that
  // re-arms itself every 40 at 40 and 80, then sets the clock to 100.
  while (runOneDue(target)) {
  }
  std::lock_guard lock(mutex_);
  now_ = target;
}

void ManualScheduler::runPending() { advance(0); }

std::size_t ManualScheduler::pendingCount() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

Millis ManualScheduler::nextDue() const {
  std::lock_guard lock(mutex_);
  return timers_.empty() ? -1 : timers_.begin()->first.first;
}

}  // namespace penlore::common
