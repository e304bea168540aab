#include "workspace/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace penlore::workspace {
namespace {

TEST(WorkerThreads, FinishedWorkIsReapedAndTheEndWaitsForWorkStillRunning) {
  std::atomic<int> done{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    WorkerThreads workers;
    std::promise<void> quickFinished;
    workers.run([&] {
      ++done;
      quickFinished.set_value();
    });
    quickFinished.get_future().wait();
    workers.run([&, released] {
      released.wait();
      ++done;
    });
    // The first thread has finished (or is about to): at most the blocked one stays listed.
    while (workers.running() > 1) std::this_thread::yield();
    EXPECT_EQ(workers.running(), 1u);
    EXPECT_EQ(done.load(), 1);
    release.set_value();
  }  // the destructor joins the second thread
  EXPECT_EQ(done.load(), 2);
}

}  // namespace
}  // namespace penlore::workspace
