#pragma once
// Runs the desktop host's shutdown handlers (closing the database, flushing pending edits) when
// the window closes: all at once, finished when every handler has answered or 5000 ms have
// passed, whichever comes first. One coordinator per process.

#include <cstdint>
#include <functional>
#include <vector>

#include "common/async.h"
#include "common/scheduler.h"

namespace penlore::workspace {

class ShutdownCoordinator {
 public:
  using Handler = std::function<void(common::Completion<void> done)>;
  using HandlerId = std::uint64_t;
  static constexpr common::Millis kTimeoutMs = 5000;

  explicit ShutdownCoordinator(common::Scheduler& scheduler);

  HandlerId registerShutdownHandler(Handler handler);
  // Removes the handler (every registration made under this id).
  void unregisterShutdownHandler(HandlerId id);
  // Starts every handler; done is called once all have finished or the time limit passed.
  // A request while a shutdown runs is logged and ignored (done is called at once).
  void performGracefulShutdown(std::function<void()> done);
  bool isInShutdown() const { return isShuttingDown_; }
  void clearHandlers() { handlers_.clear(); }
  std::size_t handlerCount() const { return handlers_.size(); }

 private:
  common::Scheduler& scheduler_;
  std::vector<std::pair<HandlerId, Handler>> handlers_;
  HandlerId nextId_ = 1;
  bool isShuttingDown_ = false;
};

}  // namespace penlore::workspace
