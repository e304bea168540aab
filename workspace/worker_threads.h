#pragma once
// Threads for CPU-heavy work handed off the main loop (compressing a very large script). Each
// piece of work gets a thread of its own; finished threads are joined when the next work
// arrives, and the destructor waits for every thread still running, so no work outlives the
// objects it posts its result to.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace penlore::workspace {

class WorkerThreads {
 public:
  WorkerThreads() = default;
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  ~WorkerThreads() {
    for (auto& worker : workers_) worker.thread.join();
  }

  void run(std::function<void()> work) {
    reapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([work = std::move(work), finished] {
                                work();
                                finished->store(true);
                              }),
                              finished});
  }

  std::size_t running() {
    reapFinished();
    return workers_.size();
  }

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void reapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->finished->load()) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::list<Worker> workers_;
};

}  // namespace penlore::workspace
