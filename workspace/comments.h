#pragma once
// Inline comments of the open script: the comment box (the script store's floatingCommentInput)
// and what the writer does in it. A comment is a `notes` record and the marks carrying its
// `inlineMarkId` in the document; creating writes the record first and marks the text only once
// it is stored, so a comment is never half made. Content, colour and deletion go ahead in the
// store and the text even when the record write fails (the failure is logged).

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/async.h"
#include "common/scheduler.h"
#include "editor/document.h"
#include "editor/editor_actions.h"

namespace penlore::editor {
class Editor;
}
namespace penlore::store {
class RecordService;
class ScriptStore;
}  // namespace penlore::store

namespace penlore::workspace {

// The writer of a comment.
struct CommentAuthor {
  std::string id;
  std::string name;
  std::optional<std::string> avatar;
};

// A point in window coordinates (CSS pixels).
struct BoxPoint {
  double x = 0;
  double y = 0;
  bool operator==(const BoxPoint&) const = default;
};

inline constexpr double kCommentBoxRightReserve = 340;   // px kept free right of the box's left edge
inline constexpr double kCommentBoxBottomReserve = 250;  // px kept free below the box's top
inline constexpr double kCommentBoxGap = 8;              // px between the text and the box

// The requested point, at most the window's width minus 340 px across and its height minus
// 250 px down.
BoxPoint clampCommentBox(BoxPoint requested, editor::WindowSize window);

class InlineComments {
 public:
  // `editor` and `activeScriptId` are asked at each operation (the open script changes).
  InlineComments(common::Scheduler& scheduler, store::ScriptStore& scripts, store::RecordService& records,
                 std::function<editor::Editor*()> editor, std::function<std::string()> activeScriptId);
  ~InlineComments();
  InlineComments(const InlineComments&) = delete;
  InlineComments& operator=(const InlineComments&) = delete;

  // The hover button of a block: the block's first mark opens its comment (when loaded) at
  // `markBottomLeft`; a blank block opens nothing; otherwise a new comment targets the block,
  // 8 px below `blockBottomLeft`. A block that is gone logs a warning. True when the box opened.
  bool openForBlock(editor::NodeKey block, BoxPoint blockBottomLeft, std::optional<BoxPoint> markBottomLeft,
                    editor::WindowSize window, const std::optional<CommentAuthor>& user);
  // A click on a mark: opens its comment 8 px below the mark, when the comment is loaded.
  bool openForMark(const std::string& markId, BoxPoint markBottomLeft, editor::WindowSize window,
                   const std::optional<CommentAuthor>& user);
  // The Quick Note: the comment of the first loaded mark under the selection, else a new comment
  // on the selection's runs (no target block).
  void openAtSelection(BoxPoint at, editor::WindowSize window, const std::optional<CommentAuthor>& user);
  void close();

  // Sets the box's colour; for an existing comment also its record, store entry and marks.
  // False for a name outside the colour list.
  bool setColor(const std::string& color);
  // Saves the box's text (trimmed): the existing comment's content, or a new comment. Nothing
  // happens (and `done` hears success) without text, user or open script, for another user's
  // comment or while a save runs. A new comment's record failing to save fails `done` and leaves
  // the box open with nothing marked.
  void save(const std::string& text, const std::optional<CommentAuthor>& user, common::Completion<void> done);
  // Deletes the box's comment (the author's own only): record, store entry and marks.
  common::Status remove(const std::optional<CommentAuthor>& user);

  // The loaded comment with this mark id, or null.
  const nlohmann::json* noteByMarkId(const std::string& markId) const;

 private:
  const nlohmann::json* noteById(const std::string& id) const;
  void openForNote(const nlohmann::json& note, BoxPoint at, editor::WindowSize window,
                   const std::optional<CommentAuthor>& user);

  common::Scheduler& scheduler_;
  store::ScriptStore& scripts_;
  store::RecordService& records_;
  std::function<editor::Editor*()> editor_;
  std::function<std::string()> activeScriptId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::workspace
