/*
 * Writes the open script's text as version records, decides when edits deserve an automatic one,
 * puts an old one back and thins out the rest. Manual and automatic versions both pass through
 * writeVersion, which may prepare the text on the worker and come back through the scheduler; the
 * store's version list is changed after the record is. Automatic versions are judged by word
 * counts against the baseline in state_, which startAutoVersioning sets, contentChanged and
 * finishScript compare with, and writeAutoVersion moves forward. Callbacks can arrive late, so
 * they look at the shared alive flag before touching the object.
 */
#include "store/version_history.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <set>

#include "common/log.h"
#include "store/script_service.h"
#include "store/script_store.h"

namespace penlore::store {

namespace {

using json = nlohmann::json;

constexpr common::Millis kDayMs = 86'400'000;
constexpr const char* kLog = "[Version Service] ";

// Days since the epoch of the UTC calendar date of `ms`.
long long utcDay(common::Millis ms) { return ms >= 0 ? ms / kDayMs : (ms - kDayMs + 1) / kDayMs; }

// The week of `ms`: the UTC date of the moment moved back by its local day of the week.
long long weekKey(common::Millis ms) {
  // tm_wday counts from Sunday as 0, so a moment on a local Wednesday is moved back three days and
  // one on a Sunday stays where it is.
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  return utcDay(ms - static_cast<common::Millis>(local.tm_wday) * kDayMs);
}

// A missing or non-numeric field reads as 0. For a creation time that means the epoch: such a
// version counts as stale in contentChanged, and in pruneVersions it falls before both retention
// windows.
common::Millis millisField(const json& record, const char* name) {
  auto found = record.find(name);
  return found != record.end() && found->is_number() ? found->get<common::Millis>() : 0;
}

// Text made of blanks alone comes back empty, which renameVersion relies on to refuse a blank
// name.
std::string trimmed(const std::string& text) {
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The counts are unsigned, so a plain subtraction would wrap when words were removed: from 10
// words down to 3 must give 7, not a huge number that passes for a large edit.
std::size_t difference(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

}  // namespace

VersionHistory::VersionHistory(common::Scheduler& scheduler, ScriptService& service, ScriptStore& scripts,
                               VersionSources sources)
    : scheduler_(scheduler),
      service_(service),
      scripts_(scripts),
      records_(service.records()),
      sources_(std::move(sources)) {}

// The flag is cleared for callbacks that cannot be cancelled, such as work already on the worker;
// they hold their own reference to it and so can still read it after this object is gone. The
// timers can be cancelled, which needs the scheduler to be alive here.
VersionHistory::~VersionHistory() {
  *alive_ = false;
  cancelTimers();
}

// Without a worker, or with an empty one, texts of any size are prepared on the calling thread.
void VersionHistory::setWorker(Worker worker, std::size_t minimumBytes) {
  worker_ = std::move(worker);
  workerMinimumBytes_ = minimumBytes;
}

// The caret and user come from the sources, which may be unset and then give no caret and an empty
// user. The scene and character counts are taken from the store, so they describe its last
// extracted state rather than the text being saved.
VersionDetails VersionHistory::detailsNow(const std::string& title, bool isAutoSave) const {
  VersionDetails details;
  details.title = title;
  details.isAutoSave = isAutoSave;
  details.cursorPosition = sources_.cursorPosition ? sources_.cursorPosition() : std::nullopt;
  details.createdBy = sources_.userId ? sources_.userId() : std::string();
  details.sceneCount = scripts_.scenes().size();
  details.characterCount = scripts_.characters().size();
  return details;
}

void VersionHistory::writeVersion(const std::string& scriptId, const std::string& content, VersionDetails details,
                                  Written done) {
  // The time is taken before preparation starts, so a version carries the moment it was asked for,
  // however long the worker takes.
  const common::Millis now = scheduler_.now();
  if (!worker_ || content.size() < workerMinimumBytes_) {
    PreparedVersionContent prepared = prepareVersionContent(content);
    records_.createVersionRecord(scriptId, prepared, details, now, std::move(done));
    return;
  }
  // The counter is raised before the work is handed over and lowered back on the scheduler, so
  // preparing() covers the whole trip. It is shared, like the alive flag, because the work may
  // outlast this object.
  ++*preparing_;
  auto alive = alive_;
  auto preparing = preparing_;
  common::Scheduler* scheduler = &scheduler_;
  // The worker's part uses its own copy of the text and the scheduler pointer, never `this`;
  // members are reached again in the posted part, after the alive check. The scheduler must
  // therefore outlive any work still running.
  worker_([this, alive, preparing, scheduler, scriptId, content, details, now, done] {
    auto prepared = std::make_shared<PreparedVersionContent>(prepareVersionContent(content));
    scheduler->post([this, alive, preparing, prepared, scriptId, details, now, done] {
      --*preparing;
      // The caller still hears an answer when the history has closed, so its own callback has to
      // check the alive flag before using the object.
      if (!*alive) return done(common::Result<json>::failure("The version history closed"));
      records_.createVersionRecord(scriptId, *prepared, details, now, done);
    });
  });
}

// Gives the word count of `content` to `next`, at once for a small text or later through the
// worker. The sequence rises on both paths, so a small text counted at once also overtakes a large
// one still on the worker; the overtaken count is dropped and its `next` is not run.
void VersionHistory::withWordCount(const std::string& content, std::function<void(std::size_t)> next) {
  const std::uint64_t sequence = ++contentSequence_;
  if (!worker_ || content.size() < workerMinimumBytes_) return next(countWords(content));
  ++*preparing_;
  auto alive = alive_;
  auto preparing = preparing_;
  common::Scheduler* scheduler = &scheduler_;
  worker_([this, alive, preparing, scheduler, content, sequence, next] {
    std::size_t words = countWords(content);
    scheduler->post([this, alive, preparing, words, sequence, next] {
      --*preparing;
      // A newer content overtook this one.
      if (*alive && sequence == contentSequence_) next(words);
    });
  });
}

// --- Manual snapshots, restore, rename, delete -------------------------------------------------

bool VersionHistory::hasContent() const {
  return scripts_.activeScriptId() && sources_.editorContent && !sources_.editorContent().empty();
}

void VersionHistory::createSnapshot(const std::optional<std::string>& title,
                                    std::function<void(std::optional<json>)> done) {
  // The text comes from the editor and not from the store, so edits that the autosave has not
  // reached are part of the snapshot.
  std::optional<std::string> scriptId = scripts_.activeScriptId();
  std::string content = scriptId && sources_.editorContent ? sources_.editorContent() : std::string();
  if (!scriptId || content.empty()) {
    common::logInfo(std::string(kLog) + "Cannot create snapshot: no active script or content");
    return done(std::nullopt);
  }
  // Raised after the early return, so each path that sets the flag goes on to the callback that
  // lowers it.
  scripts_.setIsCreatingVersion(true);
  auto alive = alive_;
  const std::string id = *scriptId;
  writeVersion(id, content, detailsNow(trimmed(title.value_or("")), false),
               [this, alive, id, done](common::Result<json> written) {
                 if (!*alive) return done(std::nullopt);
                 scripts_.setIsCreatingVersion(false);
                 if (!written) {
                   common::logError(std::string(kLog) + "Error creating snapshot: " + written.errorMessage());
                   return done(std::nullopt);
                 }
                 json summary = versionSummary(*written);
                 // Another script may have been opened while the text was prepared. The record is
                 // still written for the script it belongs to, but its summary must not enter the
                 // other script's list.
                 if (scripts_.activeScriptId() == id) scripts_.addScriptVersion(summary);
                 common::logInfo(std::string(kLog) + "Created snapshot: " + summary.value("title", ""));
                 done(summary);
               });
}

void VersionHistory::restoreVersion(const std::string& versionId, bool createBackup, std::function<void(bool)> done) {
  if (!scripts_.activeScriptId()) {
    common::logInfo(std::string(kLog) + "Cannot restore: no active script");
    return done(false);
  }
  scripts_.setIsRestoringVersion(true);
  // Both the direct restore and the one after a backup end here, so the restoring flag is lowered
  // on success and on failure alike.
  auto finish = [this, alive = alive_, done](bool restored) {
    if (*alive) scripts_.setIsRestoringVersion(false);
    done(restored);
  };
  std::string current = sources_.editorContent ? sources_.editorContent() : std::string();
  // An empty editor skips the backup: createSnapshot refuses empty text, and that refusal would
  // otherwise stop the restore.
  if (!createBackup || current.empty()) return restoreFrom(versionId, finish);
  common::logInfo(std::string(kLog) + "Creating backup before restore...");
  auto alive = alive_;
  // The backup goes the way of a manual snapshot, so despite its title it is recorded with
  // isAutoSave false.
  createSnapshot(std::string("Autosave"), [this, alive, versionId, finish](std::optional<json> backup) {
    // Without its backup the current text would be lost: nothing is restored.
    if (!*alive || !backup) return finish(false);
    restoreFrom(versionId, finish);
  });
}

void VersionHistory::restoreFrom(const std::string& versionId, const std::function<void(bool)>& done) {
  std::optional<std::string> scriptId = scripts_.activeScriptId();
  if (!scriptId) {
    common::logInfo(std::string(kLog) + "Cannot restore: no active script");
    return done(false);
  }
  try {
    auto version = records_.readVersion(versionId);
    if (!version) {
      common::logError(std::string(kLog) + "Error restoring version: " + version.errorMessage());
      return done(false);
    }
    // Two different outcomes are told apart: the check above catches a failed read, this one a
    // read that worked but found no such version.
    if (!*version) {
      common::logError(std::string(kLog) + "Version not found: " + versionId);
      return done(false);
    }
    const json& record = **version;
    std::string content = record.value("content", "");
    std::string title = record.value("title", "");
    json save = {{"id", *scriptId}, {"content", content}};
    auto cursor = record.find("cursorPosition");
    // Versions may hold no caret, or a null one. Then the field is left out of the save, and the
    // caret is not moved below.
    bool hasCursor = cursor != record.end() && cursor->is_string();
    if (hasCursor) save["cursorPosition"] = *cursor;
    // The callback captures the title and `done` but not this object, so it may run after the
    // history is gone.
    service_.saveScript(save, [title, done](common::Result<json> saved) {
      if (!saved) {
        common::logError(std::string(kLog) + "Error restoring version: " + saved.errorMessage());
        return done(false);
      }
      common::logInfo(std::string(kLog) + "Restored to version: " + title);
      done(true);
    });
    // The editor replaces its document with the restored one: an edit like any other, saved by
    // the autosave, journaled and extracted.
    scripts_.setEditorContent(content);
    scripts_.setImportContent(content);
    // The caret comes after the content because it is a place in the restored document, not in the
    // one being replaced.
    if (hasCursor) {
      const std::string caret = cursor->get<std::string>();
      scripts_.setCursorPosition(caret);
      if (sources_.moveCaret) sources_.moveCaret(caret);
    }
  } catch (const std::exception& e) {
    common::logError(std::string(kLog) + "Error restoring version: " + e.what());
    done(false);
  }
}

// The record goes first and the list follows only on success, so a version that could not be
// deleted stays visible.
bool VersionHistory::deleteVersion(const std::string& versionId) {
  common::Status deleted = records_.deleteVersionRecord(versionId);
  if (!deleted) {
    common::logError(std::string(kLog) + "Error deleting version: " + deleted.errorMessage());
    return false;
  }
  scripts_.removeScriptVersion(versionId);
  common::logInfo(std::string(kLog) + "Deleted version: " + versionId);
  return true;
}

bool VersionHistory::renameVersion(const std::string& versionId, const std::string& title) {
  // The trimmed name is the one checked, written and shown, so the record and the list agree.
  std::string name = trimmed(title);
  if (name.empty()) {
    common::logError(std::string(kLog) + "Error renaming version: the name is empty");
    return false;
  }
  common::Status renamed = records_.renameVersionRecord(versionId, name);
  if (!renamed) {
    common::logError(std::string(kLog) + "Error renaming version: " + renamed.errorMessage());
    return false;
  }
  scripts_.updateScriptVersionTitle(versionId, name);
  common::logInfo(std::string(kLog) + "Renamed version: " + versionId + " to \"" + name + "\"");
  return true;
}

// --- Automatic versions -------------------------------------------------------------------------

bool VersionHistory::tracksOpenScript() const {
  return !state_.scriptId.empty() && scripts_.activeScriptId() == state_.scriptId;
}

void VersionHistory::cancelTimers() {
  // A timer id of 0 means that none is pending. Both ids are reset so that a later call does not
  // cancel a timer that is already gone.
  if (state_.quietTimer) scheduler_.cancel(state_.quietTimer);
  if (state_.scheduledVersion) scheduler_.cancel(state_.scheduledVersion);
  state_.quietTimer = 0;
  state_.scheduledVersion = 0;
}

// Makes `scriptId` the tracked script and takes its baseline from the store, so the store must
// already hold that script's versions and text. Timers left from the script before are cancelled
// first, or they would fire against the new one.
void VersionHistory::startAutoVersioning(const std::string& scriptId) {
  cancelTimers();
  state_.scriptId = scriptId;
  state_.lastEditTimestamp = scheduler_.now();
  state_.isProcessing = false;
  const json& versions = scripts_.scriptVersions();
  // The first entry is taken as the latest version, which relies on the list being newest first.
  // With no versions the baseline is 0 words at time 0, so the first reported change of a text
  // with 5 or more words already qualifies for a version.
  if (versions.is_array() && !versions.empty()) {
    state_.lastVersionTimestamp = millisField(versions.front(), "createdAt");
    state_.lastVersionWordCount = static_cast<std::size_t>(millisField(versions.front(), "wordCount"));
  } else {
    state_.lastVersionTimestamp = 0;
    state_.lastVersionWordCount = 0;
  }
  std::string loaded = scripts_.editorContent().value_or("");
  if (!loaded.empty()) {
    // The count may arrive after another script was started, so the id is compared again before it
    // is stored.
    withWordCount(loaded, [this, scriptId](std::size_t words) {
      if (state_.scriptId == scriptId) state_.lastContentWordCount = words;
    });
  }
  // The day is remembered across scripts and noted before the check, so the check runs for the
  // first script opened on a UTC day and is not repeated that day, even when it wrote nothing.
  std::string today = std::to_string(utcDay(scheduler_.now()));
  if (today != state_.lastOpenDate) {
    state_.lastOpenDate = today;
    firstOfDayCheck(scriptId);
  }
  common::logInfo(std::string(kLog) + "Auto-versioning initialized for script: " + scriptId);
}

void VersionHistory::firstOfDayCheck(const std::string& scriptId) {
  // A checkpoint needs text and at least one earlier version; a script without versions gets its
  // first one from another trigger. One version dated today, manual or automatic, makes the
  // checkpoint needless.
  if (scripts_.activeScriptId() != scriptId || scripts_.editorContent().value_or("").empty()) return;
  const json& versions = scripts_.scriptVersions();
  if (!versions.is_array() || versions.empty()) return;
  const long long today = utcDay(scheduler_.now());
  for (const json& version : versions) {
    if (utcDay(millisField(version, "createdAt")) == today) return;
  }
  common::logInfo(std::string(kLog) + "Creating first-of-day checkpoint");
  writeAutoVersion("Autosave");
}

void VersionHistory::contentChanged(const std::string& content, const std::string& scriptId) {
  // Content of a script other than the tracked one is ignored, since the baseline does not belong
  // to it.
  if (scriptId.empty() || scriptId != state_.scriptId) return;
  withWordCount(content, [this, scriptId](std::size_t words) {
    if (scriptId != state_.scriptId) return;
    const common::Millis now = scheduler_.now();
    // The difference is between totals, measured from the last version and not from the last edit,
    // so small edits add up. With 1000 words at the last version, 1100 is a large edit, 1005 is a
    // meaningful change and 1004 is neither. Swapping words one for one counts as 0.
    const std::size_t diff = difference(words, state_.lastVersionWordCount);
    state_.lastEditTimestamp = now;
    state_.lastContentWordCount = words;
    // Each counted change stops the quiet timer, even one too small to start it again, so a quiet
    // period is measured from the latest change.
    if (state_.quietTimer) scheduler_.cancel(state_.quietTimer);
    state_.quietTimer = 0;
    if (diff >= BIG_CHANGE_WORD_DIFF) {
      common::logInfo(std::string(kLog) + "Big change detected (" + std::to_string(diff) + " words)");
      return scheduleAutoVersion("Large edit");
    }
    const common::Millis age = now - state_.lastVersionTimestamp;
    // Five changed words are enough at once when the last version is at least 120 seconds old; a
    // younger version leaves the decision to the quiet timer below.
    if (age >= STALE_VERSION_AGE_MS && diff >= MEANINGFUL_CHANGE_WORD_DIFF) {
      common::logInfo(std::string(kLog) + "Stale version detected (" + std::to_string(age / 1000) + "s old)");
      return scheduleAutoVersion("Autosave");
    }
    if (diff < MEANINGFUL_CHANGE_WORD_DIFF) return;
    state_.quietTimer = scheduler_.after(QUIET_PERIOD_MS, [this, alive = alive_] {
      if (!*alive) return;
      state_.quietTimer = 0;
      if (scheduler_.now() - state_.lastEditTimestamp < QUIET_PERIOD_MS) return;
      common::logInfo(std::string(kLog) + "Quiet period passed with meaningful change");
      scheduleAutoVersion("Autosave");
    });
  });
}

void VersionHistory::scheduleAutoVersion(const std::string& title) {
  // A new request replaces the waiting one, title included: a "Large edit" followed 400 ms later
  // by an "Autosave" gives one version, titled "Autosave", 1000 ms after the second request.
  if (state_.scheduledVersion) scheduler_.cancel(state_.scheduledVersion);
  state_.scheduledVersion = scheduler_.after(AUTO_VERSION_DEBOUNCE_MS, [this, alive = alive_, title] {
    if (!*alive) return;
    state_.scheduledVersion = 0;
    writeAutoVersion(title);
  });
}

// One automatic version is written at a time. A skipped write still runs `after`, because
// finishScript hangs the caller's next step on it.
void VersionHistory::writeAutoVersion(const std::string& title, std::function<void()> after) {
  if (state_.isProcessing) {
    common::logInfo(std::string(kLog) + "Auto-version already in progress, skipping");
    if (after) after();
    return;
  }
  // The text is read now and not when the version was scheduled, so typing during the delay is
  // included. If the store has moved to another script, the editor's text may not be the tracked
  // script's, and nothing is written.
  std::string content = tracksOpenScript() && sources_.editorContent ? sources_.editorContent() : std::string();
  if (content.empty()) {
    if (after) after();
    return;
  }
  state_.isProcessing = true;
  // Copied because the tracked script can change before the record is written.
  const std::string scriptId = state_.scriptId;
  auto alive = alive_;
  writeVersion(scriptId, content, detailsNow(title, true),
               [this, alive, scriptId, title, after](common::Result<json> written) {
                 if (!*alive) return;
                 state_.isProcessing = false;
                 if (!written) {
                   common::logError(std::string(kLog) + "Error creating auto-version: " + written.errorMessage());
                 } else {
                   json summary = versionSummary(*written);
                   // The two checks guard different things: the store's list follows the active
                   // script, while the baseline follows the tracked one.
                   if (scripts_.activeScriptId() == scriptId) scripts_.addScriptVersion(summary);
                   if (state_.scriptId == scriptId) {
                     state_.lastVersionTimestamp = millisField(summary, "createdAt");
                     state_.lastVersionWordCount = static_cast<std::size_t>(millisField(summary, "wordCount"));
                   }
                   common::logInfo(std::string(kLog) + "Created auto-version: " + title);
                   // Pruning gets its own turn on the scheduler, so it does not hold up `after`.
                   scheduler_.post([this, alive, scriptId] {
                     if (*alive) pruneVersions(scriptId);
                   });
                 }
                 if (after) after();
               });
}

void VersionHistory::finishScript(std::function<void()> proceed) {
  // Ends tracking before the caller goes on, so no timer of the old script can fire into the next
  // one.
  auto finished = [this, alive = alive_, proceed] {
    if (*alive) {
      cancelTimers();
      state_.scriptId.clear();
    }
    if (proceed) proceed();
  };
  if (state_.scriptId.empty()) return finished();
  // The editor's text counts, edits the last autosave has not reached included.
  std::string content = tracksOpenScript() && sources_.editorContent ? sources_.editorContent() : std::string();
  auto decide = [this, finished](std::size_t words) {
    // On leaving, five changed words are enough, whatever the age of the last version and without
    // waiting for a quiet period.
    if (difference(words, state_.lastVersionWordCount) < MEANINGFUL_CHANGE_WORD_DIFF) return finished();
    common::logInfo(std::string(kLog) + "Creating version on script close");
    writeAutoVersion("Auto-save", finished);
  };
  // With no text to count, the last known count is used. No version can come of it, since
  // writeAutoVersion also refuses empty text, but it still leads on to `finished`.
  if (content.empty()) return decide(state_.lastContentWordCount);
  withWordCount(content, decide);
}

// --- Pruning ------------------------------------------------------------------------------------

void VersionHistory::pruneVersions(const std::string& scriptId) {
  try {
    auto listed = records_.listVersions(scriptId, {"id", "createdAt"});
    if (!listed) {
      common::logError(std::string(kLog) + "Error pruning versions: " + listed.errorMessage());
      return;
    }
    const std::vector<json>& versions = *listed;
    // Up to 200 versions, nothing is removed whatever their age.
    if (versions.size() <= MAX_VERSIONS_PER_SCRIPT) return;
    const common::Millis now = scheduler_.now();
    const common::Millis dailySince = now - PRUNING::DAILY_RETENTION_DAYS * kDayMs;
    const common::Millis weeklySince = now - PRUNING::WEEKLY_RETENTION_DAYS * kDayMs;
    std::set<long long> days, weeks;
    std::vector<std::string> removed;
    // The list is taken as newest first, so the first 200 are skipped and stay. The rest keep one
    // version per UTC day for 30 days, then one per week up to 365 days, and nothing older. Of two
    // versions past the first 200, made on one day 10 days ago, the later is kept and the earlier
    // removed; one 400 days old is removed.
    for (std::size_t i = MAX_VERSIONS_PER_SCRIPT; i < versions.size(); ++i) {
      const common::Millis created = millisField(versions[i], "createdAt");
      bool keep = false;
      if (created >= dailySince) {
        // The insertion succeeds for the first version met on a day, which is the newest of that
        // day in this range. Days covered by the first 200 are not entered, so such a day can keep
        // one more here.
        keep = days.insert(utcDay(created)).second;
      } else if (created >= weeklySince) {
        keep = weeks.insert(weekKey(created)).second;
      }
      if (!keep) removed.push_back(versions[i].value("id", ""));
    }
    if (removed.empty()) return;
    common::logInfo(std::string(kLog) + "Pruning " + std::to_string(removed.size()) + " old versions for script " +
                    scriptId);
    auto gone = records_.removeLocally(removed);
    if (!gone) {
      common::logError(std::string(kLog) + "Error pruning versions: " + gone.errorMessage());
      return;
    }
    // The records are pruned either way; the store's list is rebuilt only if it still shows this
    // script.
    if (scripts_.activeScriptId() != scriptId) return;
    std::set<std::string> removedIds(removed.begin(), removed.end());
    json kept = json::array();
    // The new list is filtered from the store's own summaries, because the entries listed above
    // were asked for with just their id and creation time.
    for (const json& summary : scripts_.scriptVersions()) {
      if (!removedIds.count(summary.value("id", ""))) kept.push_back(summary);
    }
    scripts_.setScriptVersions(kept);
  } catch (const std::exception& e) {
    common::logError(std::string(kLog) + "Error pruning versions: " + e.what());
  }
}

}  // namespace penlore::store
