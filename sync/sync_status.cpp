/*
 * Turns sync results into JSON and short texts for the interface. The functions work only from
 * their arguments and keep no state. One function picks the indicator's state, and the text and
 * message forms both ask it, so they agree for the same status and sign-in flag. The combined
 * status object starts from the plain figures and adds those forms on top. Wording travels as
 * segments, either a message key or literal text.
 */
#include "sync/sync_status.h"

#include <nlohmann/json.hpp>

namespace penlore::sync {

const char* networkChangeKey(NetworkChange change) {
  return change == NetworkChange::Restored ? "toasts.sync.connectionRestored" : "toasts.sync.youreOffline";
}

common::Json syncFailedToast(const SyncFailedEvent& event) {
  const std::string& error = event.item.error;
  // An error that is empty or exactly "Unknown error" tells the user nothing, so a message key
  // replaces it. Any other error is passed on unchanged as literal text.
  common::Json description = error.empty() || error == "Unknown error"
                                 ? common::Json::array({{{"key", "toasts.sync.failedToSyncMultipleAttempts"}}})
                                 : common::Json::array({{{"text", error}}});
  return {{"type", "error"},
          {"title", common::Json::array({{{"key", "toasts.sync.syncFailed"}}, {{"text", " " + event.item.collectionName}}})},
          {"description", std::move(description)},
          {"durationMs", event.durationMs}};
}

// The first matching check wins, so the order sets the priority. Online with 2 failed and 5
// pending items gives "failed" with count 2, and the 5 stay hidden; while a sync is in progress,
// both are hidden behind "syncing". A state of "unknown" or an empty one reads as offline.
SyncIndicator syncIndicator(const SyncStatus& status, bool signedIn) {
  if (!signedIn) return {"offline"};
  if (status.connectionState != "online" && status.connectionState != "degraded") return {"offline"};
  if (status.syncInProgress) return {"syncing"};
  if (status.failed > 0) return {"failed", status.failed};
  if (status.pending > 0) return {"pending", status.pending};
  return {"synced"};
}

std::string syncIndicatorText(const SyncStatus& status, bool signedIn) {
  const SyncIndicator indicator = syncIndicator(status, signedIn);
  if (indicator.state == "offline") return "Offline";
  if (indicator.state == "syncing") return "Syncing...";
  if (indicator.state == "synced") return "Synced";
  // Only "failed" and "pending" get this far, and the state name itself is the visible word: 3
  // failed items give "3 failed".
  return std::to_string(indicator.count) + " " + indicator.state;
}

common::Json syncIndicatorMessage(const SyncStatus& status, bool signedIn) {
  const SyncIndicator indicator = syncIndicator(status, signedIn);
  // The state name becomes the end of the message key, so renaming a state also changes the key
  // requested.
  common::Json segment = {{"key", "mainSidebar.syncIndicator." + indicator.state}};
  if (indicator.state == "failed" || indicator.state == "pending") {
    segment["values"] = {{"count", indicator.count}};
  }
  return common::Json::array({std::move(segment)});
}

common::Json statusForInterface(const SyncStatus& status, bool signedIn) {
  common::Json out = toJson(status);
  out["indicator"] = syncIndicatorText(status, signedIn);
  out["indicatorState"] = syncIndicator(status, signedIn).state;
  out["indicatorMessage"] = syncIndicatorMessage(status, signedIn);
  out["signedIn"] = signedIn;
  return out;
}

common::Json toJson(const SyncStatus& status) {
  common::Json failed = common::Json::array();
  for (const auto& item : status.failedItems) {
    failed.push_back({{"id", item.id},
                      {"collectionName", item.collectionName},
                      {"documentId", item.documentId},
                      {"operation", item.operation},
                      {"error", item.error},
                      {"retryCount", item.retryCount},
                      {"createdAt", item.createdAt}});
  }
  return {{"pending", status.pending},
          {"failed", status.failed},
          {"failedItems", std::move(failed)},
          {"connectionState", status.connectionState},
          {"syncInProgress", status.syncInProgress},
          {"fullSyncInProgress", status.fullSyncInProgress}};
}

common::Json toJson(const std::vector<store::RecentQueueItem>& items) {
  common::Json out = common::Json::array();
  for (const auto& item : items) {
    common::Json entry = {{"id", item.id},
                          {"tableName", item.tableName},
                          {"documentId", item.documentId},
                          {"operation", item.operation},
                          {"retryCount", item.retryCount},
                          {"createdAt", item.createdAt}};
    // A missing value is written as null, so both keys are present in every entry.
    entry["error"] = item.error ? common::Json(*item.error) : common::Json(nullptr);
    entry["lastAttempt"] = item.lastAttempt ? common::Json(*item.lastAttempt) : common::Json(nullptr);
    out.push_back(std::move(entry));
  }
  return out;
}

common::Json toJson(const FullSyncResult& result) {
  common::Json out = {{"synced", result.push.synced},
                      {"failed", result.push.failed},
                      {"conflicts", result.push.conflicts},
                      {"pulled",
                       {{"inserted", result.pull.inserted},
                        {"updated", result.pull.updated},
                        {"errors", result.pull.errors},
                        {"keptLocal", result.pull.keptLocal}}}};
  // The key is left out when there is no error, so readers must test for its presence. The push's
  // `ran` flag is not passed on: a run that stopped early shows just its counts.
  if (!result.push.error.empty()) out["pushError"] = result.push.error;
  return out;
}

}  // namespace penlore::sync
