/*
 * Hands the local projects and script versions to one account and gives it preferences if it has
 * none. All database writes happen in one transaction, which also collects the changed records;
 * the projects among them are queued for sync once it has succeeded. Errors and exceptions both
 * come back as an unsuccessful TransferResult.
 */
#include "workspace/user_change_transfer.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <vector>

#include "common/log.h"
#include "store/database.h"
#include "store/sync_queue.h"

namespace penlore::workspace {

namespace {

using Json = nlohmann::json;

// The layout fields a new account takes over from this machine's preferences.
constexpr const char* kCopiedPreferenceFields[] = {
    "openProjectIds",   "openScriptIds",     "openSceneIds",    "openCharacterIds",
    "openLocationIds",  "openPropIds",       "privateSectionOpen", "publicSectionOpen",
    "showMainSidebar",  "showSceneSidebar",  "mainSidebarWidth", "sceneSidebarWidth",
    "activeScriptId"};

// A missing or non-string field reads as empty, so a record without an owner is taken over like
// one owned by somebody else.
std::string text(const Json& record, const char* field) {
  auto it = record.find(field);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Gives every record of `collection` whose `ownerField` is not the target to the target, marked
// pending; appends the records it changed to `taken`.
common::Status takeOver(store::Database& database, const char* collection, const char* ownerField,
                        const std::string& target, common::Millis now, std::vector<Json>& taken) {
  auto all = database.find(collection);
  if (!all) return all.error();
  for (auto& record : all.value()) {
    // Records the target already owns keep their sync status and modification time and are not
    // counted. With owners u1, u2 and none and target u2, two records change.
    if (text(record, ownerField) == target) continue;
    record[ownerField] = target;
    record["syncStatus"] = "pending";
    record["localModifiedAt"] = now;
    if (auto saved = database.upsert(collection, record); !saved) return saved.error();
    // Moved only after the upsert, which still needs the record.
    taken.push_back(std::move(record));
  }
  return common::Status::success();
}

// The counts are zero even if records had been collected before the failure, since the transaction
// did not succeed.
TransferResult failed(const std::string& message) {
  common::logError("[DB Service] Error transferring data ownership: " + message);
  return TransferResult{false, 0, 0, message.empty() ? "Unknown error" : message};
}

}  // namespace

TransferResult transferLocalDataToAccount(store::Database& database, store::SyncQueue& queue,
                                          const std::string& /*previousUserId*/,
                                          const std::string& targetUserId) {
  common::logInfo("[DB Service] Transferring ALL local data to account " + targetUserId);
  try {
    // Read once, so all records changed by this transfer carry the same modification time.
    const common::Millis now = database.scheduler().now();
    std::vector<Json> projects;
    std::vector<Json> versions;
    // One transaction: the account gets everything or nothing. The queue is told afterwards;
    // should that be cut short, the records are pending and the re-queue of orphans finds them.
    auto status = database.transaction([&]() -> common::Status {
      if (auto taken = takeOver(database, "projects", "userId", targetUserId, now, projects); !taken) return taken;
      if (auto taken = takeOver(database, "script_versions", "createdBy", targetUserId, now, versions); !taken) {
        return taken;
      }
      // The id is derived from the account, for example prefs-42 for user 42, so one lookup tells
      // whether it has preferences.
      const std::string prefsId = "prefs-" + targetUserId;
      auto own = database.findById("user_preferences", prefsId);
      if (!own) return own.error();
      if (*own) {
        common::logInfo("[DB Service] User already has preferences, keeping existing");
        return common::Status::success();
      }
      auto existing = database.find("user_preferences");
      if (!existing) return existing.error();
      if (existing->empty()) return common::Status::success();
      // The first record found serves as the source, whichever user it belongs to.
      const Json& source = existing->front();
      // Built afresh instead of copying the source, so the source's id, owner and fields outside
      // the list stay behind. Listed fields that the source lacks are left out.
      Json prefs = {{"id", prefsId}, {"userId", targetUserId}, {"syncStatus", "pending"},
                    {"localModifiedAt", now}};
      for (const char* field : kCopiedPreferenceFields) {
        auto it = source.find(field);
        if (it != source.end()) prefs[field] = *it;
      }
      // An error returned here becomes the transaction's status, so a failed preferences insert
      // also fails the ownership changes above.
      if (auto inserted = database.insert("user_preferences", prefs); !inserted) return inserted;
      common::logInfo("[DB Service] Created user preferences from existing");
      return common::Status::success();
    });
    if (!status) return failed(status.errorMessage());
    for (const auto& project : projects) {
      // The ownership change is already stored, so a queueing failure is only logged and the
      // result stays successful.
      if (auto queued = queue.enqueue("projects", text(project, "id"), "update", &project); !queued) {
        common::logWarning("[DB Service] Could not queue project " + text(project, "id") + ": " +
                           queued.errorMessage());
      }
    }
    return TransferResult{true, projects.size(), versions.size(), {}};
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}

}  // namespace penlore::workspace
