#pragma once
// Prepares the texts search reads ahead of the writer's first search: shortly after a user's
// projects are loaded (once the start-up's own work is done), the scripts that user's search
// reads are taken a batch at a time in
// search order, their stored contents read on the loop and, when large, decompressed and
// numbered on a worker thread (small ones on the loop, each step well inside a frame). A text
// whose script changed while it was prepared is dropped; the warm-up stops at half the index's
// bound, so it never pushes out what searches keep.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace penlore::common {
class Scheduler;
}
namespace penlore::store {
class Database;
class SearchIndex;
}  // namespace penlore::store

namespace penlore::workspace {

inline constexpr std::size_t kSearchWarmScriptsPerStep = 8;
// From the projects' load to the first step: the window's first paint and the last script's
// opening go first.
inline constexpr std::int64_t kSearchWarmDelayMs = 1500;
// Contents from this size on (stored bytes) are prepared off the loop when there is a worker.
inline constexpr std::size_t kSearchWarmWorkerBytes = 16 * 1024;

class SearchWarmUp {
 public:
  // Runs work on another thread; the work posts its result back through the scheduler.
  using Worker = std::function<void(std::function<void()> work)>;
  SearchWarmUp(common::Scheduler& scheduler, store::Database& database, store::SearchIndex& index, Worker worker);
  ~SearchWarmUp();
  SearchWarmUp(const SearchWarmUp&) = delete;
  SearchWarmUp& operator=(const SearchWarmUp&) = delete;

  // (Re)starts with the scripts userId's search reads; a warm-up under way for another start is
  // dropped. Scripts already in the index are skipped.
  void start(const std::string& userId);
  void stop();
  bool running() const { return running_; }

 private:
  void step(std::uint64_t generation);
  void next(std::uint64_t generation, std::int64_t delayMs = 0);

  common::Scheduler& scheduler_;
  store::Database& database_;
  store::SearchIndex& index_;
  Worker worker_;
  std::vector<std::string> queue_;  // taken from the back
  std::uint64_t generation_ = 0;
  bool running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::workspace
