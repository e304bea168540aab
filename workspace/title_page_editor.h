#pragma once
// The open script's title page as the writer edits it: each field change goes into the script
// store at once and is saved as the script's `script_metadata` record 500 ms after the last
// change (each change restarts the wait). A waiting change belongs to the script it was made
// in: it is saved there when the writer leaves that script (another script opens, the script
// closes) and when the window closes, never under the next script. A failed save keeps the
// change marked, so the next change (or leaving) saves again. The store's collapsed state is
// changed here too, and an open script without any title page gets the default one ("UNTITLED",
// the other fields empty); defaults are not written until a field changes.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/scheduler.h"

namespace penlore::store {
class RecordService;
class ScriptStore;
}  // namespace penlore::store

namespace penlore::workspace {

inline constexpr common::Millis kTitlePageSaveDelayMs = 500;
inline constexpr const char* kDefaultTitlePageTitle = "UNTITLED";

// The record's id for a script's title page.
std::string titlePageRecordId(const std::string& scriptId);
// Whether `field` is one of the seven title page fields.
bool isTitlePageField(const std::string& field);
// A title page with every field present: the given one's texts, "" where a field is missing.
nlohmann::json completeTitlePage(const nlohmann::json& page);

class TitlePageEditor {
 public:
  TitlePageEditor(common::Scheduler& scheduler, store::ScriptStore& scripts,
                  store::RecordService& records);
  ~TitlePageEditor();
  TitlePageEditor(const TitlePageEditor&) = delete;
  TitlePageEditor& operator=(const TitlePageEditor&) = delete;

  // Sets one field of the open script's title page. Refused with a reason for an unknown field
  // name or when no script is open.
  common::Status updateField(const std::string& field, const std::string& value);
  void setCollapsed(bool collapsed);
  void toggleCollapsed();
  // Saves a waiting change now, into the script it was made in.
  void flush();
  // Whether a change is waiting to be saved (or its save failed).
  bool changed() const { return pending_.has_value(); }

 private:
  void scriptStoreChanged(const std::vector<std::string>& fields);
  void save();

  struct Pending {
    std::string scriptId;
    std::map<std::string, std::string> page;  // the seven fields as they were after the last change
    std::uint64_t revision = 0;  // raised by each change; a save clears only the revision it wrote
  };

  store::ScriptStore& scripts_;
  store::RecordService& records_;
  common::Debouncer debounce_;
  std::optional<Pending> pending_;
  std::uint64_t revision_ = 0;
  std::uint64_t observer_ = 0;
  // Completions of saves retried later hold it weakly.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::workspace
