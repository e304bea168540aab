#pragma once
// Version history of the open script: manual snapshots, restore, rename and delete, the
// automatic versions (a large edit, a stale last version, a quiet period after a meaningful
// change, the first script opened on a UTC day, leaving a script) and the thinning out of old
// versions. Timers run on the scheduler; preparing the content of a large snapshot (compression
// and word count) runs on the worker when one is given, so a long script never holds the loop.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/async.h"
#include "common/scheduler.h"
#include "store/version_records.h"

namespace penlore::store {

class ScriptService;
class ScriptStore;

inline constexpr std::size_t BIG_CHANGE_WORD_DIFF = 100;
inline constexpr std::size_t MEANINGFUL_CHANGE_WORD_DIFF = 5;
inline constexpr common::Millis QUIET_PERIOD_MS = 5000;
inline constexpr common::Millis STALE_VERSION_AGE_MS = 120000;
inline constexpr common::Millis AUTO_VERSION_DEBOUNCE_MS = 1000;
inline constexpr std::size_t MAX_VERSIONS_PER_SCRIPT = 200;
namespace PRUNING {
inline constexpr int DAILY_RETENTION_DAYS = 30;
inline constexpr int WEEKLY_RETENTION_DAYS = 365;
}  // namespace PRUNING

// Where the open script's state is read: the editor's current document and caret (which the
// store's copies trail by the autosave's delay) and the current user.
struct VersionSources {
  std::function<std::string()> editorContent;
  std::function<std::optional<std::string>()> cursorPosition;
  std::function<std::string()> userId;
  // Moves the open editor's selection to a stored caret record (a restored version's), after
  // the editor has taken the restored document.
  std::function<void(const std::string& cursorRecord)> moveCaret;
};

class VersionHistory {
 public:
  VersionHistory(common::Scheduler& scheduler, ScriptService& service, ScriptStore& scripts,
                 VersionSources sources);
  ~VersionHistory();
  VersionHistory(const VersionHistory&) = delete;
  VersionHistory& operator=(const VersionHistory&) = delete;

  // Runs `work` on another thread; the work posts its result back through the scheduler.
  // Contents below `minimumBytes` are prepared at once.
  using Worker = std::function<void(std::function<void()> work)>;
  void setWorker(Worker worker, std::size_t minimumBytes = 256 * 1024);

  // A manual snapshot of the open script; `done` hears its summary, or none.
  void createSnapshot(const std::optional<std::string>& title,
                      std::function<void(std::optional<nlohmann::json>)> done);
  // Restores a version into the open script (a snapshot of the current text first unless
  // `createBackup` is false); `done` hears whether it did.
  void restoreVersion(const std::string& versionId, bool createBackup, std::function<void(bool)> done);
  bool deleteVersion(const std::string& versionId);
  bool renameVersion(const std::string& versionId, const std::string& title);

  void startAutoVersioning(const std::string& scriptId);
  // After every successful autosave of content.
  void contentChanged(const std::string& content, const std::string& scriptId);
  // Before another script is loaded (or the open one closed); `proceed` runs once, after the
  // closing version (if any) is written.
  void finishScript(std::function<void()> proceed);
  // Thins out the script's versions beyond the newest MAX_VERSIONS_PER_SCRIPT.
  void pruneVersions(const std::string& scriptId);

  // Whether the open script has text to take a snapshot of.
  bool hasContent() const;
  bool isProcessing() const { return state_.isProcessing; }
  // Contents being prepared on the worker (closing waits for them).
  std::size_t preparing() const { return *preparing_; }

 private:
  struct AutoState {
    std::string scriptId;
    std::size_t lastVersionWordCount = 0;
    common::Millis lastVersionTimestamp = 0;
    common::Millis lastEditTimestamp = 0;
    std::size_t lastContentWordCount = 0;
    std::string lastOpenDate;
    common::TimerId quietTimer = 0;
    bool isProcessing = false;
    common::TimerId scheduledVersion = 0;
  };
  using Written = std::function<void(common::Result<nlohmann::json>)>;
  // Prepares `content` (on the worker when large) and writes the record.
  void writeVersion(const std::string& scriptId, const std::string& content, VersionDetails details, Written done);
  VersionDetails detailsNow(const std::string& title, bool isAutoSave) const;
  void scheduleAutoVersion(const std::string& title);
  void writeAutoVersion(const std::string& title, std::function<void()> after = {});
  bool tracksOpenScript() const;
  void cancelTimers();
  void withWordCount(const std::string& content, std::function<void(std::size_t)> next);
  void firstOfDayCheck(const std::string& scriptId);
  void restoreFrom(const std::string& versionId, const std::function<void(bool)>& done);

  common::Scheduler& scheduler_;
  ScriptService& service_;
  ScriptStore& scripts_;
  VersionRecords records_;
  VersionSources sources_;
  Worker worker_;
  std::size_t workerMinimumBytes_ = 0;
  AutoState state_;
  std::uint64_t contentSequence_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<std::size_t> preparing_ = std::make_shared<std::size_t>(0);
};

}  // namespace penlore::store
