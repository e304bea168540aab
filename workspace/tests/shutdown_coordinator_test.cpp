/*
 * Drives the coordinator on a manual clock, so its 5000 ms limit passes only when a test advances
 * time. The handlers keep their completion to answer later, answer at once, or throw. A run ends
 * when the started handlers have all answered or the limit has passed, and the captured log and
 * the finish callback show which of these happened and that it happened once.
 */
#include "workspace/shutdown_coordinator.h"

#include <gtest/gtest.h>

#include "common/log.h"

namespace penlore::workspace {
namespace {

TEST(ShutdownCoordinator, RunsAllHandlersAtOnceAndFinishesWhenTheLastAnswers) {
  common::ManualScheduler clock;
  common::LogCapture logs;
  ShutdownCoordinator coordinator(clock);
  // The handlers only store their completions here, which lets the test choose the order of the
  // answers.
  std::vector<common::Completion<void>> pending;
  for (int i = 0; i < 3; ++i) {
    coordinator.registerShutdownHandler([&](common::Completion<void> done) { pending.push_back(done); });
  }
  bool finished = false;
  coordinator.performGracefulShutdown([&] { finished = true; });
  ASSERT_EQ(pending.size(), 3u);  // all started before any answered
  EXPECT_TRUE(coordinator.isInShutdown());
  // The answers come out of registration order, and the first one is a failure. A failure counts
  // as an answer, so after two of three the run is still open and the third ends it.
  pending[1](common::Status::failure("disk gone"));
  pending[0](common::Status::success());
  EXPECT_FALSE(finished);
  pending[2](common::Status::success());
  EXPECT_TRUE(finished);
  EXPECT_FALSE(coordinator.isInShutdown());
  EXPECT_TRUE(logs.contains("[Shutdown] Starting graceful shutdown..."));
  EXPECT_TRUE(logs.contains("[Shutdown] Handler failed: disk gone"));
  EXPECT_EQ(logs.count("[Shutdown] Graceful shutdown complete"), 1u);
  clock.advance(10000);  // the time limit was cancelled: no second completion
  EXPECT_EQ(logs.count("[Shutdown] Graceful shutdown complete"), 1u);
}

TEST(ShutdownCoordinator, AHangingHandlerIsCutOffAfter5000Ms) {
  common::ManualScheduler clock;
  common::LogCapture logs;
  ShutdownCoordinator coordinator(clock);
  common::Completion<void> hung;
  coordinator.registerShutdownHandler([&](common::Completion<void> done) { hung = done; });
  coordinator.registerShutdownHandler([](common::Completion<void> done) { done(common::Status::success()); });
  // A counter rather than a flag, so that a second call of the callback would show as 2.
  int finished = 0;
  coordinator.performGracefulShutdown([&] { ++finished; });
  // A second request while the first runs is ignored.
  coordinator.performGracefulShutdown([] {});
  EXPECT_TRUE(logs.contains("[Shutdown] Already shutting down, ignoring request"));
  // 4999 + 1 reaches the limit exactly. The second handler answered long before, so only the hung
  // one keeps the run open.
  clock.advance(4999);
  EXPECT_EQ(finished, 0);
  clock.advance(1);
  EXPECT_EQ(finished, 1);
  hung(common::Status::success());  // answering late changes nothing
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(coordinator.isInShutdown());
}

TEST(ShutdownCoordinator, UnregisterRemovesTheHandlerAndAThrowingHandlerDoesNotStopOthers) {
  common::ManualScheduler clock;
  common::LogCapture logs;
  ShutdownCoordinator coordinator(clock);
  int ran = 0;
  auto removed = coordinator.registerShutdownHandler([&](common::Completion<void> done) {
    ++ran;
    done(common::Status::success());
  });
  // The exception becomes a failed answer carrying its text. The clock is not advanced in this
  // test, so the run finishes without waiting for the time limit.
  coordinator.registerShutdownHandler([](common::Completion<void>) { throw std::runtime_error("bad"); });
  coordinator.registerShutdownHandler([&](common::Completion<void> done) {
    ran += 10;
    done(common::Status::success());
  });
  coordinator.unregisterShutdownHandler(removed);
  bool finished = false;
  coordinator.performGracefulShutdown([&] { finished = true; });
  // 10 means only the last handler counted; the removed one would have made it 11.
  EXPECT_EQ(ran, 10);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(logs.contains("[Shutdown] Handler failed: bad"));
  coordinator.clearHandlers();
  EXPECT_EQ(coordinator.handlerCount(), 0u);
}

}  // namespace
}  // namespace penlore::workspace
