/*
 * Starts the registered handlers one after another and counts their answers down in a record
 * shared by the callbacks. The last answer or the timer, whichever comes first, ends the run and
 * calls done. A handler may answer during its own call or later.
 */
#include "workspace/shutdown_coordinator.h"

#include <algorithm>
#include <memory>

#include "common/log.h"

namespace penlore::workspace {

ShutdownCoordinator::ShutdownCoordinator(common::Scheduler& scheduler) : scheduler_(scheduler) {}

ShutdownCoordinator::HandlerId ShutdownCoordinator::registerShutdownHandler(Handler handler) {
  const HandlerId id = nextId_++;
  handlers_.emplace_back(id, std::move(handler));
  return id;
}

void ShutdownCoordinator::unregisterShutdownHandler(HandlerId id) {
  std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

void ShutdownCoordinator::performGracefulShutdown(std::function<void()> done) {
  if (isShuttingDown_) {
    common::logInfo("[Shutdown] Already shutting down, ignoring request");
    if (done) done();
    return;
  }
  isShuttingDown_ = true;
  common::logInfo("[Shutdown] Starting graceful shutdown...");

  struct Run {
    std::size_t remaining = 0;
    bool finished = false;
    common::TimerId timer = 0;
    std::function<void()> done;
  };
  auto run = std::make_shared<Run>();
  run->remaining = handlers_.size();
  run->done = std::move(done);
  auto finish = [this, run] {
    // The timer and a late last answer can both get here; the flag lets only the first one
    // through, so done runs once.
    if (run->finished) return;
    run->finished = true;
    if (run->timer) scheduler_.cancel(run->timer);
    common::logInfo("[Shutdown] Graceful shutdown complete");
    isShuttingDown_ = false;
    if (run->done) run->done();
  };
  if (run->remaining == 0) {
    finish();
    return;
  }
  // Set before any handler starts, so that finish finds a timer to cancel even when all of them
  // answer at once.
  run->timer = scheduler_.after(kTimeoutMs, [run, finish] {
    run->timer = 0;
    finish();
  });
  const auto handlers = handlers_;  // a handler may unregister itself
  for (const auto& [id, handler] : handlers) {
    auto answered = std::make_shared<bool>(false);
    auto complete = [run, finish, answered](common::Status status) {
      // An answer counts once even if the handler answers twice or throws after answering. With
      // two handlers, a double answer would otherwise end the run without the second.
      if (*answered) return;
      *answered = true;
      if (!status.ok()) common::logError("[Shutdown] Handler failed: " + status.errorMessage());
      if (--run->remaining == 0) finish();
    };
    try {
      handler(complete);
    } catch (const std::exception& e) {
      complete(common::Status::failure(e.what()));
    }
  }
}

}  // namespace penlore::workspace
