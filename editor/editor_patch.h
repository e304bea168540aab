#pragma once
// What the front end must redraw after one or more updates: the blocks changed or inserted, the
// blocks removed (by key), the selection, the tags, and the side results of the operation
// (whether a key was handled, clipboard content, the completion menu).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/document.h"

namespace penlore::editor {

struct PatchUpsert {
  NodeKey key = 0;
  std::optional<NodeKey> after;  // preceding block; none for the first block
  BlockPtr block;
};

struct ClipboardContent {
  std::string privateForm;  // the program's own form (JSON)
  std::string text;
  std::string html;
};

struct PatchSelection {
  enum class Kind { None, Range, Node } kind = Kind::None;
  NodeKey anchorKey = 0;
  std::size_t anchorOffset = 0;
  NodeKey focusKey = 0;
  std::size_t focusOffset = 0;
  NodeKey node = 0;
};

struct FormattingState {
  bool isBold = false;
  bool isItalic = false;
  bool isUnderline = false;
  std::optional<std::string> scriptType;
  bool isOutline = false;
  std::optional<int> outlineLevel;
  bool operator==(const FormattingState&) const = default;
};

struct CompletionState {
  bool open = false;
  std::vector<std::string> options;
  std::size_t highlighted = 0;
  std::string query;
  NodeKey blockKey = 0;
  bool operator==(const CompletionState&) const = default;
};

struct EditorPatch {
  std::uint64_t version = 0;
  std::uint64_t base = 0;
  std::set<std::string> tags;
  bool handled = true;
  std::vector<NodeKey> removed;
  std::vector<PatchUpsert> upserts;
  PatchSelection selection;
  FormattingState formatting;
  CompletionState completion;
  std::optional<ClipboardContent> clipboard;
  bool showOutlines = false;  // an outline command asked for the outline display to be shown
  // The result of an editor action run by the operation, if any.
  std::optional<bool> actionExecuted;
  std::string actionReason;
  // The operation of the batch that was refused (the ones after it were not applied), if any.
  struct Refusal {
    std::size_t index = 0;
    std::string message;
  };
  std::optional<Refusal> refused;
};

// The patch as the JSON text the front end reads.
std::string writePatchJson(const EditorPatch& patch);
void appendSelectionJson(std::string& out, const PatchSelection& selection);
void appendFormattingJson(std::string& out, const FormattingState& state);
void appendCompletionJson(std::string& out, const CompletionState& state);

}  // namespace penlore::editor
