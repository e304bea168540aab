#pragma once
// Moving a script between the `scripts` collection and the script store: saveScript (the only
// write path for content and caret), readScript, and loadAndActivateScript, which reads the
// script with everything derived from it and fills the store, unless a newer load was asked for
// meanwhile (the cancellation reference: the last request wins, whatever finishes first).

#include <nlohmann/json_fwd.hpp>

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/async.h"
#include "common/scheduler.h"

namespace penlore::store {

class ContentManager;
class ProjectsStore;
class RecordService;
class ScriptStore;
struct StoredContent;

// How long a content save that found the database busy waits before it is written again: first
// this, doubling up to the maximum; it keeps trying while the service lives.
inline constexpr common::Millis kBusySaveRetryFirst = 100;
inline constexpr common::Millis kBusySaveRetryMax = 1000;

struct LoadOutcome {
  bool success = false;
  bool cancelled = false;
  std::string error;  // when neither success nor cancelled
};

// The shared cell in which the caller writes the id of the script it most recently asked for.
using CancellationRef = std::shared_ptr<std::string>;

// Watches the database's scripts for the content manager's caches while it lives; it must not
// outlive the record service's database.
class ScriptService {
 public:
  ScriptService(common::Scheduler& scheduler, RecordService& records, ContentManager& content,
                ScriptStore& scripts, ProjectsStore& projects);
  ~ScriptService();
  ScriptService(const ScriptService&) = delete;
  ScriptService& operator=(const ScriptService&) = delete;

  // Saves a partial script record (it must carry `id`). Non-empty `content` is stored through
  // the content manager, with `isCompressed`, `originalSize` and `compressedSize`.
  void saveScript(const nlohmann::json& record, common::Completion<nlohmann::json> done = {});

  // The script record with its content decompressed; none when there is no record or its
  // content cannot be decompressed (logged as "Error loading script:").
  std::optional<nlohmann::json> readScript(const std::string& scriptId);

  bool scriptExists(const std::string& scriptId) const;

  void loadAndActivateScript(const std::string& scriptId, CancellationRef cancellation,
                             std::function<void(LoadOutcome)> done = {});

  // --- Hooks for the neighbours of loading ----------------------------------------------------
  // Run first when another script is about to be activated (autosave flushes pending changes).
  using LeaveHook = std::function<void(const std::string& leavingScriptId)>;
  std::uint64_t addLeaveHook(LeaveHook hook);
  void removeLeaveHook(std::uint64_t id);
  // Version history finishing the previous script; must call `proceed` once.
  using FinishPrevious = std::function<void(const std::string& previousScriptId,
                                            std::function<void()> proceed)>;
  void setFinishPrevious(FinishPrevious hook) { finishPrevious_ = std::move(hook); }
  // Called after a successful activation (start automatic versioning, show the script view).
  void setOnActivated(std::function<void(const std::string& scriptId)> hook) {
    onActivated_ = std::move(hook);
  }
  // Where the reads continue: by default posted on the scheduler, so that a later request can
  // overtake an earlier one as reads from storage do.
  using ReadGate = std::function<void(const std::string& scriptId, std::function<void()> reads)>;
  void setReadGate(ReadGate gate) { readGate_ = std::move(gate); }

  // Compression of large content away from the main loop: `worker` runs the work it is given
  // on another thread (the work posts its result back through the scheduler). Content saves of
  // one script are written in the order they were asked for. Without a worker everything runs
  // at once. Closing does not wait for the worker: a compression it has not finished by then is
  // done on the spot, so a stuck or busy worker delays no write and loses none.
  using Worker = std::function<void(std::function<void()> work)>;
  void setCompressionWorker(Worker worker, std::size_t minimumBytes = 256 * 1024);
  // Writes every content save still queued, the newest content of each script last (the
  // application is closing).
  void drainSaves();
  bool hasQueuedSaves() const;

  ContentManager& content() { return content_; }
  RecordService& records() { return records_; }

 private:
  void continueLoad(const std::string& scriptId, const CancellationRef& cancellation,
                    const nlohmann::json& summary, const std::function<void(LoadOutcome)>& done);
  void finishLoad(const std::function<void(LoadOutcome)>& done, LoadOutcome outcome);

  // Content saves of one script run one at a time, in the order asked for: `current` is being
  // compressed or written (or waits to be written again after the database was busy); the saves
  // asked for meanwhile are merged into `waiting` (newer fields win), so a burst is written once
  // with the newest content. A save is reported done only when its write committed.
  struct QueuedSave;         // a content save with the completions waiting for it
  struct CompressionResult;  // filled by the worker
  struct ScriptQueue {
    std::shared_ptr<QueuedSave> waiting;
    std::shared_ptr<QueuedSave> current;
    std::shared_future<void> compressed;
    std::shared_ptr<CompressionResult> result;
    std::uint64_t token = 0;
    common::Millis busyBackoff = 0;
    common::TimerId busyRetry = 0;
  };
  void startNext(const std::string& id);
  void finishCurrent(const std::string& id, std::uint64_t token);
  void writeCurrent(const std::string& id, StoredContent stored);
  void writtenCurrent(const std::string& id, std::uint64_t token, common::Result<nlohmann::json> result);
  nlohmann::json recordToWrite(const QueuedSave& save, const StoredContent& stored) const;

  common::Scheduler& scheduler_;
  Worker worker_;
  std::size_t workerMinimumBytes_ = 0;
  std::map<std::string, ScriptQueue> queues_;
  std::uint64_t nextToken_ = 0;
  RecordService& records_;
  ContentManager& content_;
  ScriptStore& scripts_;
  ProjectsStore& projects_;
  std::vector<std::pair<std::uint64_t, LeaveHook>> leaveHooks_;
  std::uint64_t lastHookId_ = 0;
  FinishPrevious finishPrevious_;
  std::function<void(const std::string&)> onActivated_;
  ReadGate readGate_;
  std::shared_ptr<bool> alive_;
};

}  // namespace penlore::store
