#pragma once
// Time and deferred work. The application runs on a GLib main loop (GLibScheduler); tests use
// ManualScheduler, whose clock moves only when the test advances it, so every debounce, retry and
// time limit is exercised exactly and without sleeping.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _GMainContext GMainContext;

namespace penlore::common {

using Millis = std::int64_t;  // milliseconds; timestamps are milliseconds since the Unix epoch
using TimerId = std::uint64_t;

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Current time, milliseconds since the Unix epoch.
  virtual Millis now() const = 0;
  // Runs fn soon on the scheduler's thread. Safe to call from any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Runs fn once after delay milliseconds. Safe to call from any thread.
  virtual TimerId after(Millis delay, std::function<void()> fn) = 0;
  // Cancels a timer that has not fired yet; returns whether it was pending.
  virtual bool cancel(TimerId id) = 0;
};

// A clock driven by the test: advance(ms) fires due timers in time order (ties in the order they
// were scheduled), each seeing now() equal to its due time; posted work runs as time 'now'.
class ManualScheduler final : public Scheduler {
 public:
  static constexpr Millis kDefaultStart = 1'700'000'000'000;  // 2023-11-14, a fixed epoch
  explicit ManualScheduler(Millis start = kDefaultStart);

  Millis now() const override;
  void post(std::function<void()> fn) override;
  TimerId after(Millis delay, std::function<void()> fn) override;
  bool cancel(TimerId id) override;

  // Moves the clock forward by ms, running everything that falls due on the way.
  void advance(Millis ms);
  // Runs posted work and timers due at the current time, without moving the clock.
  void runPending();
  // Number of timers and posted tasks not yet run.
  std::size_t pendingCount() const;
  // Time at which the next timer falls due, or -1 when none is pending.
  Millis nextDue() const;

 private:
  bool runOneDue(Millis limit);

  mutable std::mutex mutex_;
  Millis now_;
  TimerId nextId_ = 1;
  std::map<std::pair<Millis, TimerId>, std::function<void()>> timers_;
  std::map<TimerId, Millis> dueById_;
};

// Runs work on a GLib main context (the thread-default one when none is given).
class GLibScheduler final : public Scheduler {
 public:
  explicit GLibScheduler(GMainContext* context = nullptr);
  ~GLibScheduler() override;

  Millis now() const override;
  void post(std::function<void()> fn) override;
  TimerId after(Millis delay, std::function<void()> fn) override;
  bool cancel(TimerId id) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Runs the last scheduled action once no new schedule() call has come for `delay` ms.
class Debouncer {
 public:
  Debouncer(Scheduler& scheduler, Millis delay);
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  void schedule(std::function<void()> action);
  // Runs the waiting action now, if any.
  void flush();
  void cancel();
  bool pending() const { return timer_ != 0; }

 private:
  Scheduler& scheduler_;
  Millis delay_;
  TimerId timer_ = 0;
  std::function<void()> action_;
};

}  // namespace penlore::common
