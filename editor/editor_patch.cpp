/*
 * Serializes an editor patch to JSON by appending to one growing string. writePatchJson fixes the
 * field order and hands selection, formatting and completion to helpers, which the editor snapshot
 * also uses, so both answers share those shapes. Absent values are written in two ways: most
 * appear as null, while showOutlines, action and refused are left out altogether, so a reader has
 * to accept both.
 */
#include "editor/editor_patch.h"

#include "common/json.h"
#include "editor/stored_form.h"

namespace penlore::editor {

namespace {
void appendKey(std::string& out, NodeKey key) { out += std::to_string(key); }
}  // namespace

void appendSelectionJson(std::string& out, const PatchSelection& selection) {
  // Which fields of the selection are read depends on its kind: a node selection uses the node key
  // alone, a range uses the four anchor and focus fields. Anchor key 4 offset 2 with focus key 5
  // offset 0 gives {"anchor":{"key":4,"offset":2},"focus":{"key":5,"offset":0}}.
  switch (selection.kind) {
    case PatchSelection::Kind::None:
      out += "null";
      return;
    case PatchSelection::Kind::Node:
      out += "{\"node\":";
      appendKey(out, selection.node);
      out += '}';
      return;
    case PatchSelection::Kind::Range:
      out += "{\"anchor\":{\"key\":";
      appendKey(out, selection.anchorKey);
      out += ",\"offset\":" + std::to_string(selection.anchorOffset) + "},\"focus\":{\"key\":";
      appendKey(out, selection.focusKey);
      out += ",\"offset\":" + std::to_string(selection.focusOffset) + "}}";
      return;
  }
}

void appendFormattingJson(std::string& out, const FormattingState& state) {
  out += "{\"isBold\":";
  out += state.isBold ? "true" : "false";
  out += ",\"isItalic\":";
  out += state.isItalic ? "true" : "false";
  out += ",\"isUnderline\":";
  out += state.isUnderline ? "true" : "false";
  out += ",\"scriptType\":";
  if (state.scriptType) common::appendJsonString(out, *state.scriptType);
  else out += "null";
  out += ",\"isOutline\":";
  out += state.isOutline ? "true" : "false";
  out += ",\"outlineLevel\":";
  out += state.outlineLevel ? std::to_string(*state.outlineLevel) : "null";
  out += '}';
}

void appendCompletionJson(std::string& out, const CompletionState& state) {
  // A closed menu is null as a whole, so options or a query still held in the state do not reach
  // the output.
  if (!state.open) {
    out += "null";
    return;
  }
  out += "{\"open\":true,\"options\":[";
  for (std::size_t i = 0; i < state.options.size(); ++i) {
    if (i) out += ',';
    common::appendJsonString(out, state.options[i]);
  }
  out += "],\"highlighted\":" + std::to_string(state.highlighted) + ",\"query\":";
  common::appendJsonString(out, state.query);
  out += ",\"blockKey\":";
  appendKey(out, state.blockKey);
  out += '}';
}

std::string writePatchJson(const EditorPatch& patch) {
  std::string out;
  // A size guess to save reallocations, not a limit: three upserts reserve 256 + 3 * 256 = 1024
  // bytes, and longer text still grows the string.
  out.reserve(256 + patch.upserts.size() * 256);
  out += "{\"version\":" + std::to_string(patch.version);
  out += ",\"base\":" + std::to_string(patch.base);
  out += ",\"tags\":[";
  bool first = true;
  for (const auto& tag : patch.tags) {
    if (!first) out += ',';
    first = false;
    common::appendJsonString(out, tag);
  }
  out += "],\"handled\":";
  out += patch.handled ? "true" : "false";
  out += ",\"removed\":[";
  for (std::size_t i = 0; i < patch.removed.size(); ++i) {
    if (i) out += ',';
    appendKey(out, patch.removed[i]);
  }
  out += "],\"upserts\":[";
  for (std::size_t i = 0; i < patch.upserts.size(); ++i) {
    const auto& up = patch.upserts[i];
    if (i) out += ',';
    out += "{\"key\":";
    appendKey(out, up.key);
    // Gives the key of the preceding block rather than an index; null marks the first block of the
    // document.
    out += ",\"after\":";
    if (up.after) appendKey(out, *up.after);
    else out += "null";
    out += ",\"block\":";
    // The block pointer is dereferenced without a test, so an upsert must carry a block.
    appendStoredBlock(out, *up.block);
    out += '}';
  }
  out += "],\"selection\":";
  appendSelectionJson(out, patch.selection);
  out += ",\"formatting\":";
  appendFormattingJson(out, patch.formatting);
  out += ",\"completion\":";
  appendCompletionJson(out, patch.completion);
  out += ",\"clipboard\":";
  if (patch.clipboard) {
    out += "{\"private\":";
    common::appendJsonString(out, patch.clipboard->privateForm);
    out += ",\"text\":";
    common::appendJsonString(out, patch.clipboard->text);
    out += ",\"html\":";
    common::appendJsonString(out, patch.clipboard->html);
    out += '}';
  } else {
    out += "null";
  }
  if (patch.showOutlines) out += ",\"showOutlines\":true";
  if (patch.actionExecuted) {
    out += ",\"action\":{\"executed\":";
    out += *patch.actionExecuted ? "true" : "false";
    // The reason accompanies a failed action; a successful one yields just {"executed":true}.
    if (!*patch.actionExecuted) {
      out += ",\"reason\":";
      common::appendJsonString(out, patch.actionReason);
    }
    out += '}';
  }
  // The index is the operation's zero-based place in the batch, so 2 means that the operations at
  // 0 and 1 were applied before the refusal.
  if (patch.refused) {
    out += ",\"refused\":{\"index\":" + std::to_string(patch.refused->index) + ",\"message\":";
    common::appendJsonString(out, patch.refused->message);
    out += '}';
  }
  out += '}';
  return out;
}

}  // namespace penlore::editor
