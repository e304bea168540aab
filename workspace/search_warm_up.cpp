/*
 * Fills the search index ahead of time with prepared script texts. start() queues a user's script
 * ids and schedules step(), which reads a batch of contents, prepares small ones itself, hands
 * large ones to the worker, and has next() schedule the following batch until the queue is empty
 * or the index is half full. Both start() and stop() move generation_ on, so a callback carrying
 * an older number returns without effect. The worker's own part touches neither the queue nor the
 * index.
 */
#include "workspace/search_warm_up.h"

#include <algorithm>
#include <exception>

#include "common/log.h"
#include "common/scheduler.h"
#include "store/search_index.h"
#include "store/search_service.h"

namespace penlore::workspace {

namespace {

struct Pending {
  std::string id;
  std::uint64_t changeCount = 0;
  store::StoredScriptContent stored;
};

}  // namespace

SearchWarmUp::SearchWarmUp(common::Scheduler& scheduler, store::Database& database, store::SearchIndex& index,
                           Worker worker)
    : scheduler_(scheduler), database_(database), index_(index), worker_(std::move(worker)) {}

SearchWarmUp::~SearchWarmUp() { *alive_ = false; }

void SearchWarmUp::start(const std::string& userId) {
  stop();
  if (userId.empty()) return;
  queue_ = store::searchableScriptIds(database_, userId);
  // step() pops ids from the back, so the reversal keeps search order: a, b, c is held as c, b, a
  // and a is taken first.
  std::reverse(queue_.begin(), queue_.end());
  running_ = true;
  next(generation_, kSearchWarmDelayMs);
}

void SearchWarmUp::stop() {
  ++generation_;
  queue_.clear();
  running_ = false;
}

void SearchWarmUp::next(std::uint64_t generation, std::int64_t delayMs) {
  // The scheduled callback may outlive this object, so it holds the token weakly and tests it
  // before using this.
  std::weak_ptr<bool> alive = alive_;
  auto run = [this, alive, generation] {
    if (auto live = alive.lock(); live && *live) step(generation);
  };
  if (delayMs > 0) {
    scheduler_.after(delayMs, std::move(run));
  } else {
    // Posted rather than called even without a delay, so other work on the loop gets a turn
    // between batches.
    scheduler_.post(std::move(run));
  }
}

void SearchWarmUp::step(std::uint64_t generation) {
  if (generation != generation_) return;
  std::vector<Pending> onLoop;
  std::vector<Pending> offLoop;
  try {
    while (onLoop.size() + offLoop.size() < kSearchWarmScriptsPerStep && !queue_.empty()) {
      std::string id = std::move(queue_.back());
      queue_.pop_back();
      if (index_.contains(id)) continue;
      // Read before the content, so a script changed after this point has a different count when
      // putIfUnchanged() compares it.
      const std::uint64_t changes = index_.changeCount(id);
      auto stored = store::readStoredScriptContent(database_, id);
      if (!stored) continue;
      const bool large = worker_ && stored->content.size() >= kSearchWarmWorkerBytes;
      (large ? offLoop : onLoop).push_back(Pending{std::move(id), changes, std::move(*stored)});
    }
  } catch (const std::exception& error) {
    common::logError(std::string("[SearchService] Error searching: ") + error.what());
    running_ = false;
    return;
  }
  for (const Pending& item : onLoop) {
    index_.putIfUnchanged(item.id, item.changeCount, store::prepareStoredSearchText(item.stored));
  }
  const bool done = queue_.empty() || index_.bytes() >= index_.maxBytes() / 2;
  if (offLoop.empty()) {
    if (done) {
      running_ = false;
    } else {
      next(generation);
    }
    return;
  }
  // The worker owns copies of the contents; its result comes back through the scheduler and is
  // used only while this warm-up (whose token it holds weakly) is alive and at the same start.
  auto batch = std::make_shared<std::vector<Pending>>(std::move(offLoop));
  std::weak_ptr<bool> alive = alive_;
  // Captured on its own so that the worker thread reaches the scheduler without reading a member
  // of an object that may be gone.
  common::Scheduler& scheduler = scheduler_;
  worker_([this, batch, alive, generation, done, &scheduler] {
    std::vector<store::StoredScriptContent> contents;
    contents.reserve(batch->size());
    // Only the contents are moved out; ids and change counts stay in the batch and are paired with
    // the prepared texts by position.
    for (Pending& item : *batch) contents.push_back(std::move(item.stored));
    auto prepared = std::make_shared<std::vector<std::shared_ptr<const store::SearchScriptText>>>(
        store::prepareStoredSearchTexts(contents, 2));
    scheduler.post([this, batch, prepared, alive, generation, done] {
      auto live = alive.lock();
      if (!live || !*live || generation != generation_) return;
      for (std::size_t i = 0; i < batch->size(); ++i) {
        index_.putIfUnchanged((*batch)[i].id, (*batch)[i].changeCount, (*prepared)[i]);
      }
      if (done || index_.bytes() >= index_.maxBytes() / 2) {
        running_ = false;
      } else {
        next(generation);
      }
    });
  });
}

}  // namespace penlore::workspace
