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

std::string text(const Json& record, const char* field) {
  auto it = record.find(field);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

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
    const common::Millis now = database.scheduler().now();
    std::vector<Json> projects;
    std::size_t versions = 0;
    // One transaction: the account gets everything or nothing. The queue is told afterwards;
    // should that be cut short, the records are pending and the re-queue of orphans finds them.
    auto status = database.transaction([&]() -> common::Status {
      auto all = database.find("projects");
      if (!all) return all.error();
      for (auto& project : all.value()) {
        if (text(project, "userId") == targetUserId) continue;
        project["userId"] = targetUserId;
        project["syncStatus"] = "pending";
        project["localModifiedAt"] = now;
        if (auto saved = database.upsert("projects", project); !saved) return saved.error();
        projects.push_back(std::move(project));
      }
      auto allVersions = database.find("script_versions");
      if (!allVersions) return allVersions.error();
      for (auto& version : allVersions.value()) {
        if (text(version, "createdBy") == targetUserId) continue;
        version["createdBy"] = targetUserId;
        version["syncStatus"] = "pending";
        version["localModifiedAt"] = now;
        if (auto saved = database.upsert("script_versions", version); !saved) return saved.error();
        ++versions;
      }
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
      const Json& source = existing->front();
      Json prefs = {{"id", prefsId}, {"userId", targetUserId}, {"syncStatus", "pending"},
                    {"localModifiedAt", now}};
      for (const char* field : kCopiedPreferenceFields) {
        auto it = source.find(field);
        if (it != source.end()) prefs[field] = *it;
      }
      if (auto inserted = database.insert("user_preferences", prefs); !inserted) return inserted;
      common::logInfo("[DB Service] Created user preferences from existing");
      return common::Status::success();
    });
    if (!status) return failed(status.errorMessage());
    for (const auto& project : projects) {
      if (auto queued = queue.enqueue("projects", text(project, "id"), "update", &project); !queued) {
        common::logWarning("[DB Service] Could not queue project " + text(project, "id") + ": " +
                           queued.errorMessage());
      }
    }
    return TransferResult{true, projects.size(), versions, {}};
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}

}  // namespace penlore::workspace
