/*
 * Moving a scene has two halves: the scene and outline lists are reordered and renumbered, and the
 * scene's blocks are moved in the document. The plugin's run does both, lists first, passing the
 * lists through its hooks and refusing to start while another run is active. Both halves take the
 * same indices, where the target index is the scene's final position among the scenes.
 */
#include "editor/scene_reorder.h"

#include <algorithm>
#include <exception>
#include <string>

#include "common/log.h"
#include "editor/editor.h"
#include "editor/scene_structure.h"

namespace penlore::editor {

namespace {

constexpr const char* kPlugin = "SceneReorderPlugin: ";

void logWarning(const std::string& message) { common::logWarning(kPlugin + message); }

template <typename T>
std::vector<T> byDocumentOrder(std::vector<T> list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const T& a, const T& b) { return a.documentOrder < b.documentOrder; });
  return list;
}

// A scene's group: its heading and the blocks up to the next scene heading, [first, last).
struct Group {
  std::size_t first = 0;
  std::size_t last = 0;
};

// Each heading closes the group before it, and the last group runs to the end of the document.
// Blocks above the first heading belong to no group.
std::vector<Group> sceneGroups(const Document& doc) {
  std::vector<Group> groups;
  for (std::size_t heading : sceneHeadingIndices(doc)) {
    if (!groups.empty()) groups.back().last = heading;
    groups.push_back({heading, doc.size()});
  }
  return groups;
}

}  // namespace

std::optional<ReorderedLists> reorderSceneLists(const std::vector<SceneEntry>& scenes,
                                                const std::vector<OutlineEntry>& outlines,
                                                std::size_t fromIndex, std::size_t toIndex) {
  if (scenes.size() <= std::max(fromIndex, toIndex)) return std::nullopt;
  std::vector<SceneEntry> moved = scenes;
  SceneEntry scene = moved[fromIndex];
  moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(fromIndex));
  // Inserting after the removal makes toIndex the final position in both directions: moving 0 to 2
  // in A, B, C gives B, C, A.
  moved.insert(moved.begin() + static_cast<std::ptrdiff_t>(toIndex), std::move(scene));

  ReorderedLists out;
  if (outlines.empty()) {
    for (std::size_t i = 0; i < moved.size(); ++i) {
      moved[i].number = static_cast<std::int64_t>(i) + 1;
      moved[i].documentOrder = static_cast<std::int64_t>(i);
    }
    out.scenes = std::move(moved);
    return out;
  }

  // Each outline entry belongs to the last scene (old order) standing above it, or to the start.
  const std::vector<SceneEntry> oldScenes = byDocumentOrder(scenes);
  std::vector<OutlineEntry> atStart;
  std::vector<std::pair<std::string, OutlineEntry>> attached;  // scene id, entry
  for (const OutlineEntry& entry : byDocumentOrder(outlines)) {
    const SceneEntry* owner = nullptr;
    // The scenes are in ascending document order, so the search can stop at the first one not
    // above the entry.
    for (const SceneEntry& s : oldScenes) {
      if (s.documentOrder < entry.documentOrder) owner = &s;
      else break;
    }
    if (owner) attached.emplace_back(owner->id, entry);
    else atStart.push_back(entry);
  }

  std::int64_t order = 0;
  std::int64_t number = 1;
  for (OutlineEntry& entry : atStart) {
    entry.documentOrder = order++;
    out.outlines.push_back(std::move(entry));
  }
  // Entries travel with their scene. From act 0, S1 1, beat 2, S2 3, moving S2 to the front gives
  // act 0, S2 1, S1 2, beat 3, with S2 numbered 1 and S1 numbered 2. Scene ids must be distinct,
  // or an entry would be written out more than once.
  for (SceneEntry& s : moved) {
    s.number = number++;
    s.documentOrder = order++;
    for (auto& [owner, entry] : attached) {
      if (owner != s.id) continue;
      entry.documentOrder = order++;
      out.outlines.push_back(entry);
    }
  }
  out.scenes = std::move(moved);
  return out;
}

bool moveSceneText(Editor& editor, std::size_t fromIndex, std::size_t toIndex) {
  const Document& doc = editor.document();
  if (doc.empty()) {
    logWarning("No children in root");
    return false;
  }
  const std::vector<Group> groups = sceneGroups(doc);
  if (fromIndex >= groups.size() || toIndex >= groups.size()) {
    logWarning("Index out of bounds {\"fromIndex\":" + std::to_string(fromIndex) +
               ",\"toIndex\":" + std::to_string(toIndex) + ",\"groupCount\":" + std::to_string(groups.size()) +
               "}");
    return false;
  }
  const Group source = groups[fromIndex];
  const Group target = groups[toIndex];
  if (source.first >= source.last) {
    logWarning("Invalid source group");
    return false;
  }
  if (target.first >= target.last) {
    logWarning("Invalid target group");
    return false;
  }
  if (fromIndex == toIndex) return false;
  // Indices shift as blocks move, so the heading and the anchor are remembered by key. Moving down
  // anchors on the target group's last block, moving up on its heading.
  const NodeKey headingKey = doc.block(source.first).key;
  const NodeKey anchorKey = fromIndex < toIndex ? doc.block(target.last - 1).key : doc.block(target.first).key;
  bool moved = false;
  editor.update(
      [&](Transaction& tx) {
        const std::size_t count = source.last - source.first;
        // Detached source blocks leave the target where the key says it now is.
        std::optional<std::size_t> anchor = tx.doc().indexOf(anchorKey);
        if (!anchor) {
          logWarning("Target anchor not attached");
          return;
        }
        // Moving down always takes the block at source.first, because the next one slides into its
        // place: A, a, B, b becomes a, B, b, A and then B, b, A, a. Moving up leaves later source
        // blocks where they were, so both indices advance.
        if (fromIndex < toIndex) {
          // After the target's last block: each source block in turn goes behind it.
          for (std::size_t i = 0; i < count; ++i) tx.move(source.first, *anchor);
        } else {
          for (std::size_t i = 0; i < count; ++i) tx.move(source.first + i, *anchor + i);
        }
        std::optional<std::size_t> heading = tx.doc().indexOf(headingKey);
        if (heading) tx.setCaret(*heading, 0);
        moved = true;
      },
      {"scene-reorder"});
  // The flag is set inside the update function, so this relies on update running it before
  // returning.
  return moved;
}

SceneReorderPlugin::SceneReorderPlugin(Editor& editor, Hooks hooks) : editor_(editor), hooks_(std::move(hooks)) {}

SceneReorderPlugin::Outcome SceneReorderPlugin::run(std::size_t fromIndex, std::size_t toIndex) {
  if (running_) {
    logWarning("Already processing, skipping");
    return Outcome::Skipped;
  }
  // The request is cleared before the indices are compared, so one that moves nothing is used up
  // too.
  if (hooks_.clearRequest) hooks_.clearRequest();
  if (fromIndex == toIndex) return Outcome::Unchanged;
  running_ = true;
  // Failed stands unless the text really moves, so it covers both a refused move and an exception.
  Outcome outcome = Outcome::Failed;
  try {
    if (auto lists = reorderSceneLists(hooks_.scenes(), hooks_.outlines(), fromIndex, toIndex)) {
      const bool hasOutlines = !hooks_.outlines().empty();
      // The save hook needs the scenes after the originals have been moved into reorderScenes,
      // hence the copy.
      std::vector<SceneEntry> scenes = lists->scenes;
      hooks_.reorderScenes(std::move(lists->scenes));
      if (hasOutlines) hooks_.setOutlines(std::move(lists->outlines));
      hooks_.saveReorderedScenes(scenes);
    }
    if (moveSceneText(editor_, fromIndex, toIndex)) {
      outcome = Outcome::Moved;
      if (hooks_.focus) hooks_.focus();
    }
  } catch (const std::exception& error) {
    common::logError(std::string(kPlugin) + "Error during reorder " + error.what());
  }
  // Reached after a caught exception as well, so a failed reorder does not block the next one.
  running_ = false;
  return outcome;
}

}  // namespace penlore::editor
