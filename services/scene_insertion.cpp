/*
 * Turns generated elements into script paragraphs and puts them into the open document through a
 * single editor.update() call per operation. Both functions collect the inserted keys in the
 * update's callback and return them afterwards, so they count on the callback having run by the
 * time update() returns. Positions are block indices, read from the document just before the
 * update that uses them.
 */
#include "services/scene_insertion.h"

#include "common/log.h"
#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/scene_structure.h"
#include "editor/transaction.h"

namespace penlore::services {

std::vector<editor::NodeKey> appendGeneratedElements(editor::Editor& editor,
                                                     const std::vector<GeneratedElement>& elements) {
  std::vector<editor::NodeKey> keys;
  if (elements.empty()) return keys;
  editor.update(
      [&](editor::Transaction& tx) {
        for (const auto& element : elements)
          keys.push_back(tx.insert(tx.size(), editor::makeScriptParagraph(element.type, element.content)));
      },
      {kAppendTag});
  common::logInfo("[AIPlugin] Appended " + std::to_string(keys.size()) + " lines to editor");
  return keys;
}

std::optional<std::vector<editor::NodeKey>> replaceSceneElements(editor::Editor& editor, std::size_t position,
                                                                 const std::vector<GeneratedElement>& elements) {
  const std::vector<std::size_t> headings = editor::sceneHeadingIndices(editor.document());
  if (position >= headings.size()) {
    common::logWarning("[AIPlugin] Scene not found for regeneration: " + std::to_string(position));
    return std::nullopt;
  }
  const std::size_t first = headings[position];
  // The range is half-open. With headings at blocks 0 and 4 in a document of 9 blocks, position 0
  // covers 0 to 3 and position 1 covers 4 to 8.
  const std::size_t last = position + 1 < headings.size() ? headings[position + 1] : editor.document().size();
  // Taken before the update, which erases the heading block; the log line below still needs its
  // text.
  const std::string title = editor.document().block(first).text();
  std::vector<editor::NodeKey> keys;
  editor.update(
      [&](editor::Transaction& tx) {
        // Each erase moves the following blocks up by one, so the index stays at first: for blocks
        // 2 to 4, three erases at 2.
        for (std::size_t i = first; i < last; ++i) tx.erase(first);
        for (std::size_t i = 0; i < elements.size(); ++i)
          keys.push_back(tx.insert(first + i, editor::makeScriptParagraph(elements[i].type, elements[i].content)));
      },
      {kRegenerateTag});
  common::logInfo("[AIPlugin] Regenerated scene \"" + title + "\" with " + std::to_string(keys.size()) + " lines");
  return keys;
}

}  // namespace penlore::services
