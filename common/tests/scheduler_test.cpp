/*
 * Tests timers, posted work and debouncing, mostly on a ManualScheduler, so that the expected
 * times are exact. The last test runs GLibScheduler on a real main context and can only check
 * order and a rough time.
 */
#include "common/scheduler.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace penlore::common {
namespace {

// a and b fall due together at 1100 and run in the order they were scheduled; c was scheduled
// first but is due last.
TEST(ManualScheduler, FiresTimersInDueOrderAtTheirDueTime) {
  ManualScheduler clock(1000);
  std::vector<std::string> fired;
  clock.after(300, [&] { fired.push_back("c@" + std::to_string(clock.now())); });
  clock.after(100, [&] { fired.push_back("a@" + std::to_string(clock.now())); });
  clock.after(100, [&] { fired.push_back("b@" + std::to_string(clock.now())); });
  // Stops at 1099, one millisecond before the first two timers.
  clock.advance(99);
  EXPECT_TRUE(fired.empty());
  // Ends exactly at 1300, which shows that a timer due at the end of the step still runs.
  clock.advance(201);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@1100", "b@1100", "c@1300"}));
  EXPECT_EQ(clock.now(), 1300);
  EXPECT_EQ(clock.pendingCount(), 0u);
}

// The first timer runs at 10 and sets two more, due at 10 + 10 = 20 and 10 + 100 = 110. A step to
// 50 must pick up the one at 20 and leave the other waiting.
TEST(ManualScheduler, TimersScheduledWhileAdvancingRunIfDueWithinTheStep) {
  ManualScheduler clock(0);
  std::vector<long> times;
  clock.after(10, [&] {
    times.push_back(clock.now());
    clock.after(10, [&] { times.push_back(clock.now()); });
    clock.after(100, [&] { times.push_back(clock.now()); });
  });
  clock.advance(50);
  EXPECT_EQ(times, (std::vector<long>{10, 20}));
  EXPECT_EQ(clock.nextDue(), 110);
}

TEST(ManualScheduler, CancelledTimerNeverRuns) {
  ManualScheduler clock;
  int runs = 0;
  TimerId id = clock.after(5, [&] { ++runs; });
  EXPECT_TRUE(clock.cancel(id));
  // The timer is no longer pending, so a second cancel reports false.
  EXPECT_FALSE(clock.cancel(id));
  clock.advance(10);
  EXPECT_EQ(runs, 0);
}

TEST(ManualScheduler, PostRunsWithoutMovingTheClock) {
  ManualScheduler clock(500);
  bool ran = false;
  clock.post([&] { ran = true; });
  clock.runPending();
  EXPECT_TRUE(ran);
  EXPECT_EQ(clock.now(), 500);
}

// The first action would be due at 2000. The call at 1500 replaces it and restarts the wait, so
// nothing may run up to 3499, and the second action alone runs at 3500.
TEST(Debouncer, RunsOnlyTheLastActionAfterQuiet) {
  ManualScheduler clock(0);
  Debouncer debounce(clock, 2000);
  std::vector<int> saved;
  debounce.schedule([&] { saved.push_back(1); });
  clock.advance(1500);
  debounce.schedule([&] { saved.push_back(2); });
  clock.advance(1999);
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(debounce.pending());
  clock.advance(1);
  EXPECT_EQ(saved, std::vector<int>{2});
  EXPECT_FALSE(debounce.pending());
}

TEST(Debouncer, FlushRunsTheWaitingActionOnceAndCancelDropsIt) {
  ManualScheduler clock(0);
  Debouncer debounce(clock, 100);
  int runs = 0;
  debounce.schedule([&] { ++runs; });
  debounce.flush();
  EXPECT_EQ(runs, 1);
  // Passes the original due time of 100; a timer left behind by flush() would run the action
  // again.
  clock.advance(200);
  EXPECT_EQ(runs, 1);
  debounce.schedule([&] { ++runs; });
  debounce.cancel();
  clock.advance(200);
  EXPECT_EQ(runs, 1);
}

TEST(GLibScheduler, RunsPostedWorkAndTimersOnTheMainContext) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  {
    // The block ends the scheduler's life before its context is popped and released.
    GLibScheduler scheduler(context);
    std::vector<std::string> order;
    scheduler.after(20, [&] { order.push_back("timer"); });
    TimerId cancelled = scheduler.after(10, [&] { order.push_back("cancelled"); });
    // Scheduled last but expected first, since posted work does not wait for the 20 ms timer.
    scheduler.post([&] { order.push_back("posted"); });
    EXPECT_TRUE(scheduler.cancel(cancelled));
    gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    // Each iteration blocks until a source is ready, and the deadline is checked only in between.
    while (order.size() < 2 && g_get_monotonic_time() < deadline)
      g_main_context_iteration(context, TRUE);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "timer"}));
    // The bound is far above a count of milliseconds since boot, so it shows that now() counts
    // from the Unix epoch.
    EXPECT_GT(scheduler.now(), 1'600'000'000'000);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace
}  // namespace penlore::common
