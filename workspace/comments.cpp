#include "workspace/comments.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/ids.h"
#include "common/log.h"
#include "editor/comment_marks.h"
#include "editor/editor.h"
#include "store/record_service.h"
#include "store/script_store.h"

namespace penlore::workspace {

using nlohmann::json;

namespace {

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string positionText(BoxPoint at) { return json{{"x", at.x}, {"y", at.y}}.dump(); }

std::string stringOf(const json& record, const char* field) {
  auto it = record.find(field);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

BoxPoint below(BoxPoint point) { return {point.x, point.y + kCommentBoxGap}; }

}  // namespace

BoxPoint clampCommentBox(BoxPoint requested, editor::WindowSize window) {
  return {std::min(requested.x, window.width - kCommentBoxRightReserve),
          std::min(requested.y, window.height - kCommentBoxBottomReserve)};
}

InlineComments::InlineComments(common::Scheduler& scheduler, store::ScriptStore& scripts,
                               store::RecordService& records, std::function<editor::Editor*()> editor,
                               std::function<std::string()> activeScriptId)
    : scheduler_(scheduler),
      scripts_(scripts),
      records_(records),
      editor_(std::move(editor)),
      activeScriptId_(std::move(activeScriptId)) {}

InlineComments::~InlineComments() = default;

const json* InlineComments::noteById(const std::string& id) const {
  for (const json& note : scripts_.notes())
    if (stringOf(note, "id") == id) return &note;
  return nullptr;
}

const json* InlineComments::noteByMarkId(const std::string& markId) const {
  if (markId.empty()) return nullptr;
  for (const json& note : scripts_.notes())
    if (stringOf(note, "inlineMarkId") == markId) return &note;
  return nullptr;
}

void InlineComments::openForNote(const json& note, BoxPoint at, editor::WindowSize window,
                                 const std::optional<CommentAuthor>& user) {
  const bool foreign = !user || stringOf(note, "createdBy") != user->id;
  std::string color = stringOf(note, "color");
  scripts_.openFloatingCommentInput(positionText(clampCommentBox(at, window)), stringOf(note, "id"),
                                    std::nullopt, std::nullopt, color, foreign);
}

bool InlineComments::openForBlock(editor::NodeKey key, BoxPoint blockBottomLeft,
                                  std::optional<BoxPoint> markBottomLeft, editor::WindowSize window,
                                  const std::optional<CommentAuthor>& user) {
  editor::Editor* editor = editor_();
  if (!editor) return false;
  auto index = editor->document().indexOf(key);
  if (!index) {
    common::logWarning("[Comments] Block not found for comment: " + std::to_string(key));
    return false;
  }
  const editor::Block& block = editor->document().block(*index);
  if (auto markId = editor::firstCommentIdInBlock(block)) {
    if (const json* note = noteByMarkId(*markId)) {
      openForNote(*note, below(markBottomLeft.value_or(blockBottomLeft)), window, user);
      return true;
    }
  }
  std::string text = block.text();
  if (trimmed(text).empty()) return false;
  scripts_.openFloatingCommentInput(positionText(clampCommentBox(below(blockBottomLeft), window)), std::nullopt,
                                    std::move(text), std::to_string(key), std::nullopt);
  return true;
}

bool InlineComments::openForMark(const std::string& markId, BoxPoint markBottomLeft, editor::WindowSize window,
                                 const std::optional<CommentAuthor>& user) {
  const json* note = noteByMarkId(markId);
  if (!note) return false;
  openForNote(*note, below(markBottomLeft), window, user);
  return true;
}

void InlineComments::openAtSelection(BoxPoint at, editor::WindowSize window, const std::optional<CommentAuthor>& user) {
  // A loaded comment under the selection opens: a new one would take over its mark.
  if (editor::Editor* editor = editor_()) {
    for (const std::string& markId : editor::commentIdsUnderSelection(*editor)) {
      if (const json* note = noteByMarkId(markId)) return openForNote(*note, at, window, user);
    }
  }
  scripts_.openFloatingCommentInput(positionText(clampCommentBox(at, window)), std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt);
}

void InlineComments::close() { scripts_.closeFloatingCommentInput(); }

bool InlineComments::setColor(const std::string& color) {
  if (!editor::isCommentColorName(color)) return false;
  scripts_.setFloatingCommentColor(color);
  const auto& editingId = scripts_.floatingCommentInput().editingNoteId;
  if (!editingId) return true;
  const json* note = noteById(*editingId);
  if (!note) return true;
  const std::string id = *editingId;
  const std::string markId = stringOf(*note, "inlineMarkId");
  auto written = records_.updateNoteColor(id, color);
  if (!written) common::logError("Error updating note color: " + written.errorMessage());
  scripts_.updateNote(id, json{{"color", color}, {"updatedAt", scheduler_.now()}});
  if (editor::Editor* editor = editor_()) editor::setCommentMarksColor(*editor, markId, color);
  return true;
}

void InlineComments::save(const std::string& text, const std::optional<CommentAuthor>& user,
                          common::Completion<void> done) {
  const store::FloatingCommentInput box = scripts_.floatingCommentInput();
  const std::string content = trimmed(text);
  const std::string scriptId = activeScriptId_();
  if (content.empty() || !user || scriptId.empty() || !box.isOpen || box.foreign || box.isSaving) {
    return done(common::Status{});
  }

  if (box.editingNoteId) {
    const std::string id = *box.editingNoteId;
    auto written = records_.updateNoteContent(id, content);
    if (!written) common::logError("Error updating note content: " + written.errorMessage());
    scripts_.updateNote(id, json{{"content", content}, {"updatedAt", scheduler_.now()}});
    scripts_.closeFloatingCommentInput();
    return done(common::Status{});
  }

  const common::Millis now = scheduler_.now();
  json record = {{"id", "note-" + common::uuidV4()},
                 {"scriptId", scriptId},
                 {"content", content},
                 {"color", box.color},
                 {"inlineMarkId", "comment-" + common::uuidV4()},
                 {"createdBy", user->id},
                 {"createdByName", user->name},
                 {"createdAt", now},
                 {"updatedAt", now}};
  if (user->avatar && !user->avatar->empty()) record["createdByAvatar"] = *user->avatar;
  scripts_.setFloatingCommentSaving(true);
  std::weak_ptr<bool> alive = alive_;
  records_.saveNote(record, [this, alive, record, box, scriptId, done](common::Result<json> saved) {
    if (alive.expired()) return done(common::Status{});
    scripts_.setFloatingCommentSaving(false);
    if (!saved) {
      common::logError("Error saving comment: " + saved.errorMessage());
      return done(common::Status(saved.error()));
    }
    // Another script opened while the record was written: its text is not the one to mark.
    if (activeScriptId_() != scriptId) return done(common::Status{});
    scripts_.addNote(record);
    const std::string markId = record["inlineMarkId"].get<std::string>();
    if (editor::Editor* editor = editor_()) {
      std::optional<editor::NodeKey> target;
      if (box.targetNodeKey) {
        try {
          target = std::stoull(*box.targetNodeKey);
        } catch (const std::exception&) {
        }
      }
      if (target) editor::markBlockWithComment(*editor, *target, markId, box.color);
      else editor::markSelectionWithComment(*editor, markId, box.color);
    }
    scripts_.closeFloatingCommentInput();
    done(common::Status{});
  });
}

common::Status InlineComments::remove(const std::optional<CommentAuthor>& user) {
  const store::FloatingCommentInput& box = scripts_.floatingCommentInput();
  if (!box.isOpen || !box.editingNoteId || box.foreign || !user) return {};
  const json* note = noteById(*box.editingNoteId);
  if (!note) {
    common::logError("Error deleting comment: Note not found: " + *box.editingNoteId);
    return common::Error{"Note not found"};
  }
  const std::string id = *box.editingNoteId;
  const std::string markId = stringOf(*note, "inlineMarkId");
  if (auto deleted = records_.deleteRecord("notes", id); !deleted)
    common::logError("Error deleting note: " + deleted.errorMessage());
  scripts_.removeNote(id);
  if (editor::Editor* editor = editor_()) editor::removeCommentMarks(*editor, markId);
  scripts_.closeFloatingCommentInput();
  return {};
}

}  // namespace penlore::workspace
