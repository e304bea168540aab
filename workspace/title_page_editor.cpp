/*
 * Turns field edits into store changes and delayed record saves. updateField changes the store,
 * keeps a copy of the whole page with its script id and a new revision in pending_, and restarts
 * the debounce; save writes that copy, and its completion clears pending_ if nothing newer has
 * replaced it. A store observer flushes the copy when the active script changes and gives an open
 * script without a page the default one.
 */
#include "workspace/title_page_editor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "common/log.h"
#include "store/record_service.h"
#include "store/script_store.h"

namespace penlore::workspace {

namespace {

using Json = nlohmann::json;

// The record's fields in the order they are written.
constexpr std::array<const char*, 7> kFields = {"title",     "author",      "writtenBy", "basedOn",
                                                "draftDate", "contactInfo", "copyright"};

// Fields that are missing or not strings become "", and keys outside kFields are dropped:
// {"title": "A", "author": 3, "x": "y"} gives title "A" and six empty fields.
std::map<std::string, std::string> fieldsOf(const Json& page) {
  std::map<std::string, std::string> fields;
  for (const char* name : kFields) {
    auto found = page.is_object() ? page.find(name) : page.end();
    fields[name] =
        found != page.end() && found->is_string() ? found->get<std::string>() : std::string();
  }
  return fields;
}

}  // namespace

std::string titlePageRecordId(const std::string& scriptId) {
  return "metadata-" + scriptId;
}

bool isTitlePageField(const std::string& field) {
  return std::find(kFields.begin(), kFields.end(), field) != kFields.end();
}

Json completeTitlePage(const Json& page) {
  Json out = Json::object();
  for (const auto& [name, value] : fieldsOf(page)) out[name] = value;
  return out;
}

TitlePageEditor::TitlePageEditor(common::Scheduler& scheduler, store::ScriptStore& scripts,
                                 store::RecordService& records)
    : scripts_(scripts), records_(records), debounce_(scheduler, kTitlePageSaveDelayMs) {
  observer_ = scripts_.observe(
      [this](const std::vector<std::string>& fields) { scriptStoreChanged(fields); });
}

TitlePageEditor::~TitlePageEditor() {
  // Once alive_ has expired, late save completions skip pending_, which is about to be destroyed.
  alive_.reset();
  scripts_.unobserve(observer_);
}

void TitlePageEditor::scriptStoreChanged(const std::vector<std::string>& fields) {
  const bool scriptChanged =
      std::find(fields.begin(), fields.end(), "activeScriptId") != fields.end();
  const bool pageChanged = std::find(fields.begin(), fields.end(), "titlePage") != fields.end();
  if (!scriptChanged && !pageChanged) return;
  const std::optional<std::string>& open = scripts_.activeScriptId();
  // The writer left the script a change waits for: it is saved there now.
  if (pending_ && (!open || *open != pending_->scriptId)) flush();
  if (open && scripts_.titlePage().is_null()) {
    scripts_.setTitlePage(completeTitlePage(Json{{"title", kDefaultTitlePageTitle}}));
  }
}

common::Status TitlePageEditor::updateField(const std::string& field, const std::string& value) {
  if (!isTitlePageField(field))
    return common::Status::failure("Unknown title page field: " + field, "bad_params");
  const std::optional<std::string>& open = scripts_.activeScriptId();
  if (!open) return common::Status::failure("No script is open", "no_script");
  // pending_ has room for one change, so another script's must be saved before it is overwritten
  // below.
  if (pending_ && pending_->scriptId != *open) flush();
  if (!scripts_.titlePage().is_object()) {
    scripts_.setTitlePage(completeTitlePage(Json{{"title", kDefaultTitlePageTitle}}));
  }
  scripts_.updateTitlePageField(field, value);
  // The page is copied after the update, so the save does not depend on what the store holds
  // later, when another script may be open.
  pending_ = Pending{*open, fieldsOf(scripts_.titlePage()), ++revision_};
  debounce_.schedule([this] { save(); });
  return common::Status::success();
}

void TitlePageEditor::setCollapsed(bool collapsed) {
  if (scripts_.isTitlePageCollapsed() != collapsed) scripts_.setTitlePageCollapsed(collapsed);
}

void TitlePageEditor::toggleCollapsed() {
  scripts_.setTitlePageCollapsed(!scripts_.isTitlePageCollapsed());
}

void TitlePageEditor::flush() {
  // Cancelling first keeps the timer from saving the same change a second time.
  debounce_.cancel();
  save();
}

void TitlePageEditor::save() {
  if (!pending_) return;
  Json record = {{"id", titlePageRecordId(pending_->scriptId)}, {"scriptId", pending_->scriptId}};
  for (const auto& [name, value] : pending_->page) record[name] = value;
  const std::uint64_t revision = pending_->revision;
  std::weak_ptr<bool> alive = alive_;
  records_.saveScriptMetadata(record, [this, alive, revision](common::Result<Json> saved) {
    if (!saved.ok()) {
      // The change stays marked: the next change, or leaving the script, saves it again.
      common::logError("[TitlePagePlugin] Failed to save metadata: " + saved.error().message);
      return;
    }
    common::logInfo("[TitlePagePlugin] Saved metadata to database");
    // If revision 5 is made while 4 is being saved, pending_ holds 5 and the completion for 4
    // leaves it waiting. The alive check comes first, because pending_ can't be read once the
    // editor is gone.
    if (!alive.expired() && pending_ && pending_->revision == revision) pending_.reset();
  });
}

}  // namespace penlore::workspace
