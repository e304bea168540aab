/*
 * Drives connection checks and call time limits on a clock moved by hand, so waits of up to a
 * minute take no real time. A check calls the probe, and the clock time until its completion
 * decides the state; a failure reports offline and schedules the next check. The probe's time
 * limit also affects the state, so a timeout passes through degraded before offline. In each test
 * the clock and the probe are declared before the ConnectionHealth that uses them, so they are
 * destroyed after it.
 */
#include "sync/connection_health.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace penlore::sync {
namespace {

using common::ManualScheduler;

// A probe whose answers the test gives; by default each call stays open.
struct ScriptedProbe {
  std::vector<common::Completion<void>> open;
  int calls = 0;
  bool failAtOnce = false;

  // The returned function captures this, so the ScriptedProbe has to outlive it. The flag is read
  // at each call, which lets a test switch from failing to answering without building a new probe.
  ConnectionHealth::Probe probe() {
    return [this](common::Completion<void> done) {
      ++calls;
      if (failAtOnce) {
        // Runs the completion before the probe has returned, so a check must cope with an answer
        // that arrives inside its own call.
        done(common::Error{"Could not connect"});
        return;
      }
      open.push_back(std::move(done));
    };
  }
  // Needs at least one open call. The completion is taken out of the list before it runs, because
  // it could start another probe that adds to the same list.
  void answerLatest(common::Status status = common::Status::success()) {
    auto done = std::move(open.back());
    open.pop_back();
    done(status);
  }
};

TEST(ConnectionHealth, AnswerTimeDecidesBetweenOnlineAndDegraded) {
  struct Case {
    common::Millis answerAfter;
    ConnectionState state;
    const char* line;
  };
  // 2000 ms is the last value that still counts as online; 2500 ms lies beyond the limit.
  const Case cases[] = {
      {1500, ConnectionState::Online, "[ConnectionHealth] Health check passed (1500ms) - online"},
      {2000, ConnectionState::Online, "[ConnectionHealth] Health check passed (2000ms) - online"},
      {2500, ConnectionState::Degraded,
       "[ConnectionHealth] Health check passed but slow (2500ms) - degraded"},
  };
  for (const auto& c : cases) {
    ManualScheduler clock;
    ScriptedProbe probe;
    ConnectionHealth health(clock, true, probe.probe());
    common::LogCapture log;
    std::optional<bool> reachable;
    health.checkNow([&](bool ok) { reachable = ok; });
    // Starting a check does not change the state; only its outcome does.
    EXPECT_EQ(health.state(), ConnectionState::Unknown);
    clock.advance(c.answerAfter);
    probe.answerLatest();
    EXPECT_EQ(health.state(), c.state) << c.answerAfter;
    // A slow answer still means reachable, so the degraded case reports true as well.
    EXPECT_EQ(reachable, true);
    EXPECT_TRUE(log.contains(c.line)) << c.line;
    EXPECT_TRUE(log.contains(std::string("[ConnectionHealth] State changed: unknown -> ") +
                             connectionStateName(c.state)));
  }
}

TEST(ConnectionHealth, FailedChecksBackOffUpToAMinute) {
  ManualScheduler clock(0);
  ScriptedProbe probe;
  probe.failAtOnce = true;
  ConnectionHealth health(clock, true, probe.probe());
  common::LogCapture log;
  std::optional<bool> reachable;
  health.checkNow([&](bool ok) { reachable = ok; });
  EXPECT_EQ(reachable, false);
  EXPECT_EQ(health.state(), ConnectionState::Offline);

  // Each reconnection check fails again and schedules the next, longer wait.
  std::vector<common::Millis> waits;
  for (int i = 0; i < 6; ++i) {
    // The probe fails without the clock moving, so the time to the next due timer is exactly the
    // wait chosen after that failure.
    common::Millis wait = clock.nextDue() - clock.now();
    waits.push_back(wait);
    clock.advance(wait);
  }
  // The wait starts at 5000 ms and doubles with each failure: 5000, 10000, 20000, 40000. The next
  // would be 80000 and is cut to 60000, where it stays.
  EXPECT_EQ(waits, (std::vector<common::Millis>{5000, 10000, 20000, 40000, 60000, 60000}));
  // The first check and one for each of the six waits.
  EXPECT_EQ(probe.calls, 7);
  EXPECT_TRUE(log.contains("[ConnectionHealth] Scheduling reconnection in 5s (attempt 1)"));
  EXPECT_TRUE(log.contains("[ConnectionHealth] Scheduling reconnection in 40s (attempt 4)"));
  EXPECT_TRUE(log.contains("[ConnectionHealth] Health check failed: Could not connect"));

  // A check that passes comes back online, clears the count and schedules nothing more.
  probe.failAtOnce = false;
  // The last failure in the loop left one more check pending. Moving the clock to it starts a
  // probe that now stays open until answered.
  clock.advance(clock.nextDue() - clock.now());
  probe.answerLatest();
  EXPECT_EQ(health.state(), ConnectionState::Online);
  EXPECT_EQ(health.reconnectAttempts(), 0);
  // Zero also shows that the time limit set for the passed check was removed along with its
  // answer.
  EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(ConnectionHealth, SlowAnswerKeepsTheAttemptCount) {
  ManualScheduler clock;
  ScriptedProbe probe;
  probe.failAtOnce = true;
  ConnectionHealth health(clock, true, probe.probe());
  health.checkNow();
  health.checkNow();
  EXPECT_EQ(health.reconnectAttempts(), 2);
  // Only one reconnection is pending: the second failure replaced the first.
  EXPECT_EQ(clock.pendingCount(), 1u);
  probe.failAtOnce = false;
  health.checkNow();
  // Longer than the 2000 ms limit for online, but shorter than the shortest reconnection wait of
  // 5000 ms, so no further probe starts in between.
  clock.advance(2500);
  probe.answerLatest();
  EXPECT_EQ(health.state(), ConnectionState::Degraded);
  // A degraded answer leaves the count as it is, unlike the online answer in the test above, so a
  // later failure would continue the longer waits.
  EXPECT_EQ(health.reconnectAttempts(), 2);
  health.resetAttempts();
  EXPECT_EQ(health.reconnectAttempts(), 0);
}

// Both cases fail before any probe is made. No reconnection is scheduled and no attempt counted,
// since waiting would supply neither a configuration nor a client.
TEST(ConnectionHealth, WithoutBackendOrClientIsOfflineAtOnceWithoutReconnecting) {
  struct Case {
    bool configured;
    bool client;
    const char* line;
  };
  const Case cases[] = {
      {false, true, "[ConnectionHealth] Supabase not configured"},
      {true, false, "[ConnectionHealth] Supabase client not available"},
  };
  for (const auto& c : cases) {
    ManualScheduler clock;
    ScriptedProbe probe;
    // A null probe stands for a missing client. In the other case the probe exists, and the
    // missing configuration alone must keep it from being called.
    ConnectionHealth health(clock, c.configured, c.client ? probe.probe() : nullptr);
    common::LogCapture log;
    std::optional<bool> reachable;
    health.checkNow([&](bool ok) { reachable = ok; });
    EXPECT_EQ(reachable, false);
    EXPECT_EQ(health.state(), ConnectionState::Offline);
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_EQ(probe.calls, 0);
    EXPECT_EQ(health.reconnectAttempts(), 0);
    EXPECT_TRUE(log.contains(c.line));
  }
}

TEST(ConnectionHealth, ProbeThatNeverAnswersTimesOutAndCountsAsFailed) {
  ManualScheduler clock;
  ScriptedProbe probe;
  ConnectionHealth health(clock, true, probe.probe());
  common::LogCapture log;
  health.checkNow();
  // One millisecond before the limit of 10000 ms the check is still undecided.
  clock.advance(9999);
  EXPECT_EQ(health.state(), ConnectionState::Unknown);
  clock.advance(1);
  EXPECT_TRUE(log.contains("[ConnectionHealth] health-check timed out"));
  // Two changes come from one timeout: the time limit marks the connection degraded, then the
  // failed check marks it offline.
  EXPECT_TRUE(log.contains("[ConnectionHealth] State changed: unknown -> degraded"));
  EXPECT_TRUE(log.contains("[ConnectionHealth] State changed: degraded -> offline"));
  EXPECT_TRUE(
      log.contains("[ConnectionHealth] Health check failed: health-check timed out after 10000ms"));
  EXPECT_EQ(health.reconnectAttempts(), 1);
  // The late answer changes nothing.
  probe.answerLatest();
  EXPECT_EQ(health.state(), ConnectionState::Offline);
}

TEST(ConnectionHealth, StartChecksAtOnceAndEveryThirtySecondsUntilStopped) {
  ManualScheduler clock;
  ScriptedProbe probe;
  ConnectionHealth health(clock, true, probe.probe());
  common::LogCapture log;
  health.start();
  // The first check runs inside start(), before the clock has moved.
  EXPECT_EQ(probe.calls, 1);
  EXPECT_TRUE(log.contains("[ConnectionHealth] Initialized with periodic checks"));
  // Each probe is answered before the clock moves on. Left open, it would time out after 10
  // seconds, and the reconnections that follow would add calls to the count.
  probe.answerLatest();
  clock.advance(29999);
  EXPECT_EQ(probe.calls, 1);
  clock.advance(1);
  EXPECT_EQ(probe.calls, 2);
  probe.answerLatest();
  clock.advance(30000);
  EXPECT_EQ(probe.calls, 3);
  probe.answerLatest();
  // Starting again replaces the periodic timer instead of adding one.
  health.start();
  probe.answerLatest();
  clock.advance(30000);
  // Call 4 came from start() itself and call 5 from its timer. A first timer still running would
  // have made it 6.
  EXPECT_EQ(probe.calls, 5);
  probe.answerLatest();
  health.stop();
  EXPECT_TRUE(log.contains("[ConnectionHealth] Cleaned up"));
  EXPECT_EQ(clock.pendingCount(), 0u);
  // Four periods pass without a call, so stopping ended the repetition and not just the next
  // check.
  clock.advance(120000);
  EXPECT_EQ(probe.calls, 5);
}

TEST(ConnectionHealth, TimeLimitFailsSlowCallsWithTheirLabel) {
  ManualScheduler clock;
  // A time limit works for any operation and does not use the probe, so none is given.
  ConnectionHealth health(clock, true, nullptr);
  common::LogCapture log;

  // Keeps the completion beyond the time limit, so that the test can answer when the call has
  // already been reported as failed.
  common::Completion<std::string> slowAnswer;
  std::vector<common::Result<std::string>> results;
  health.withTimeout<std::string>(
      [&](common::Completion<std::string> done) { slowAnswer = std::move(done); }, 5000,
      "get-user-id", [&](common::Result<std::string> r) { results.push_back(r); });
  clock.advance(5000);
  ASSERT_EQ(results.size(), 1u);
  ASSERT_FALSE(results[0].ok());
  EXPECT_EQ(results[0].errorMessage(), "get-user-id timed out after 5000ms");
  EXPECT_TRUE(log.contains("[ConnectionHealth] get-user-id timed out"));
  EXPECT_EQ(health.state(), ConnectionState::Degraded);
  clock.advance(1000);
  slowAnswer(std::string("user-1"));  // arrives at 6000 ms: dropped
  // The timeout was this call's one result; an answer after it must not reach the caller a second
  // time.
  EXPECT_EQ(results.size(), 1u);

  // A call that answers in time passes its result through and leaves no timer behind.
  health.withTimeout<std::string>(
      [&](common::Completion<std::string> done) { clock.after(4999, [done] { done(std::string("u-2")); }); },
      5000, [&](common::Result<std::string> r) { results.push_back(r); });
  // One millisecond inside the limit of 5000 ms.
  clock.advance(4999);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].value(), "u-2");
  EXPECT_EQ(clock.pendingCount(), 0u);

  // The default label, and a throwing operation reported as its failure.
  health.withTimeout<std::string>([](common::Completion<std::string>) {}, 100,
                                  [&](common::Result<std::string> r) { results.push_back(r); });
  // The operation dropped its completion without calling it, so only the timer can end this call.
  clock.advance(100);
  EXPECT_EQ(results[2].errorMessage(), "operation timed out after 100ms");
  health.withTimeout<std::string>(
      [](common::Completion<std::string>) -> void { throw std::runtime_error("no client"); }, 100,
      [&](common::Result<std::string> r) { results.push_back(r); });
  // Arrives without the clock moving: the exception's text is the error, and the timer is removed,
  // as the empty schedule below shows.
  EXPECT_EQ(results[3].errorMessage(), "no client");
  EXPECT_EQ(clock.pendingCount(), 0u);
}

}  // namespace
}  // namespace penlore::sync
