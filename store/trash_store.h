#pragma once
// TrashStore: what the Trash view shows. `trashedProjects` are the user's projects in the trash,
// each with every script record of the project; `trashedScripts` are the trashed scripts whose
// project is not in the trash, each with its project's name ("Deleted Project" when the project
// record is gone). A record is in the trash while its `deletedAt` holds a time above 0.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>

#include "store/observable.h"

namespace penlore::store {

class Database;

inline constexpr const char* kDeletedProjectName = "Deleted Project";

class TrashStore : public Observable {
 public:
  explicit TrashStore(Database& database);
  ~TrashStore();
  TrashStore(const TrashStore&) = delete;
  TrashStore& operator=(const TrashStore&) = delete;

  static const Fields& allFields();
  // The named fields' values ({field: value}); all fields when `fields` is empty.
  nlohmann::json toJson(const Fields& fields = {}) const;

  // [{id, name, isPrivate, deletedAt, scripts: [{id, title, projectId, deletedAt}]}]
  const nlohmann::json& trashedProjects() const;
  // [{id, title, projectId, projectName, deletedAt}]
  const nlohmann::json& trashedScripts() const;
  bool isLoadingTrash() const;

  // Reads the user's trashed projects and every trashed script and replaces both lists. A
  // failure is logged ("Error loading trash:") and leaves the lists as they were.
  void loadTrash(const std::string& userId);

  struct State;

 private:
  void change(const nlohmann::json& values);

  Database& database_;
  std::unique_ptr<State> state_;
};

}  // namespace penlore::store
