/*
 * Checks that moving a scene changes the document text and the scene and outline lists together.
 * ReorderRun builds an editor from a short text, derives the lists from its stored form and gives
 * the plugin hooks that read and write those lists, so a test calls run(from, to) and then
 * compares text, lists and recorded calls. The plugin changes the lists first and the text second,
 * and some tests step in between these stages or make the second one fail. The last test calls
 * reorderSceneLists directly, without an editor.
 */
#include "editor/scene_reorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "editor/stored_form.h"
#include "editor/tests/editor_test_helpers.h"

namespace penlore::editor {
namespace {

using testing::describe;
using testing::Fixture;

// The plugin over lists kept here, as the script store would keep them.
struct ReorderRun {
  // The hooks and the change listener capture this, so a ReorderRun has to stay where it was
  // built; moving it would leave them pointing at the old object.
  explicit ReorderRun(std::string_view text) : fx(text) {
    lists = calculateEntities(writeStoredDocument(fx.editor.document()), "script-1");
    SceneReorderPlugin::Hooks hooks;
    // Returns a reference to the live list, so a test can replace lists.scenes after construction
    // and the plugin reads the replacement on its next run.
    hooks.scenes = [this]() -> const std::vector<SceneEntry>& { return lists.scenes; };
    hooks.outlines = [this]() -> const std::vector<OutlineEntry>& { return lists.outlines; };
    // Stores the new order before calling the test's callback, so a callback that asks for another
    // move already finds the moved list.
    hooks.reorderScenes = [this](std::vector<SceneEntry> s) {
      lists.scenes = std::move(s);
      if (onReorderScenes) onReorderScenes();
    };
    hooks.setOutlines = [this](std::vector<OutlineEntry> o) { lists.outlines = std::move(o); };
    hooks.saveReorderedScenes = [this](const std::vector<SceneEntry>& s) { saved.push_back(s); };
    hooks.clearRequest = [this] { ++cleared; };
    hooks.focus = [this] { ++focused; };
    plugin = std::make_unique<SceneReorderPlugin>(fx.editor, std::move(hooks));
    // Records the tag set of each change the editor reports. A failed move must leave this empty,
    // and an undo adds a set of its own.
    fx.editor.addChangeListener([this](const Document&, const std::set<std::string>& t) { tags.push_back(t); });
  }
  // "title:number:order" per scene, "#title:order" per outline entry, in list order.
  std::vector<std::string> scenes() const {
    std::vector<std::string> out;
    for (const auto& s : lists.scenes) out.push_back(s.title + ":" + std::to_string(s.number) + ":" + std::to_string(s.documentOrder));
    return out;
  }
  std::vector<std::string> outlines() const {
    std::vector<std::string> out;
    for (const auto& o : lists.outlines) out.push_back("#" + o.title + ":" + std::to_string(o.documentOrder));
    return out;
  }
  Fixture fx;
  EntityLists lists;
  std::vector<std::vector<SceneEntry>> saved;
  std::vector<std::set<std::string>> tags;
  // Empty unless a test sets it; the hook checks it first because calling an empty std::function
  // throws.
  std::function<void()> onReorderScenes;
  int cleared = 0;
  int focused = 0;
  // Declared last and so destroyed first, while the editor and the lists it reaches through its
  // hooks still exist.
  std::unique_ptr<SceneReorderPlugin> plugin;
};

struct ReorderCase {
  const char* name;
  const char* before;
  // Zero-based scene positions, with to counted in the finished order: from 1, to 3 in a list of
  // four puts the second scene last.
  std::size_t from, to;
  const char* after;
  std::vector<std::string> scenes;    // title:number:documentOrder
  std::vector<std::string> outlines;  // #title:documentOrder
};

class SceneReorderTable : public ::testing::TestWithParam<ReorderCase> {};

TEST_P(SceneReorderTable, MovesTextAndRenumbersTheLists) {
  const ReorderCase& c = GetParam();
  ReorderRun run(c.before);
  // Copied before the run, because the move replaces lists.scenes.
  const std::vector<std::string> idsBefore = [&] {
    std::vector<std::string> ids;
    for (const auto& s : run.lists.scenes) ids.push_back(s.id);
    return ids;
  }();
  EXPECT_EQ(run.plugin->run(c.from, c.to), SceneReorderPlugin::Outcome::Moved);
  EXPECT_EQ(describe(run.fx.editor), c.after);
  EXPECT_EQ(run.scenes(), c.scenes);
  EXPECT_EQ(run.outlines(), c.outlines);
  // Identifiers stay until the next extraction; the scenes are saved once, in their new order.
  for (const auto& s : run.lists.scenes) EXPECT_NE(std::find(idsBefore.begin(), idsBefore.end(), s.id), idsBefore.end());
  // Stops the test here if nothing was saved, since the next line reads saved[0].
  ASSERT_EQ(run.saved.size(), 1u);
  EXPECT_EQ(run.saved[0], run.lists.scenes);
  ASSERT_EQ(run.tags.size(), 1u);
  EXPECT_TRUE(run.tags[0].count("scene-reorder"));
  EXPECT_EQ(run.focused, 1);
  EXPECT_FALSE(run.plugin->running());
}

// In the texts | marks the caret, which ends at the start of the moved heading wherever it stood
// before. number counts scenes from 1, while documentOrder counts scenes and outline entries
// together from 0. In the second case ACT ONE holds order 0, so the moved THREE becomes number 1
// with order 1. Blocks above the first heading stay in front, and a blank heading has no list
// entry, so the last case lists four scenes for five headings.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneReorderTable,
    ::testing::Values(
        ReorderCase{"FirstBelowThirdOfFour",
                    "heading: ONE|\naction: a\nheading: TWO\naction: b\nheading: THREE\naction: c\nheading: FOUR",
                    0, 2,
                    "heading: TWO\naction: b\nheading: THREE\naction: c\nheading: |ONE\naction: a\nheading: FOUR",
                    {"TWO:1:0", "THREE:2:1", "ONE:3:2", "FOUR:4:3"}, {}},
        ReorderCase{"LastToTopAfterLeadingTitleAndAct",
                    "action: TITLE\noutline1: # ACT ONE\nheading: ONE\naction: a\nheading: TWO\nheading: THREE\naction: c|",
                    2, 0,
                    "action: TITLE\noutline1: # ACT ONE\nheading: |THREE\naction: c\nheading: ONE\naction: a\nheading: TWO",
                    {"THREE:1:1", "ONE:2:2", "TWO:3:3"}, {"#ACT ONE:0"}},
        ReorderCase{"ActBetweenTwoAndThreeMovesWithTwo",
                    "heading: ONE\nheading: TWO\naction: b\noutline1: # ACT TWO\nheading: THREE\nheading: FOUR",
                    1, 3,
                    "heading: ONE\nheading: THREE\nheading: FOUR\nheading: |TWO\naction: b\noutline1: # ACT TWO",
                    {"ONE:1:0", "THREE:2:1", "FOUR:3:2", "TWO:4:3"}, {"#ACT TWO:4"}},
        ReorderCase{"BlankHeadingTravelsWithTheSceneAboveIt",
                    "heading: ONE\nheading: TWO\nheading: THREE\naction: c\nheading: \naction: d\nheading: FOUR",
                    2, 0,
                    "heading: |THREE\naction: c\nheading:\naction: d\nheading: ONE\nheading: TWO\nheading: FOUR",
                    {"THREE:1:0", "ONE:2:1", "TWO:3:2", "FOUR:4:3"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SceneReorder, FailuresChangeNothing) {
  // One capture serves all three blocks; the two out-of-bounds messages differ in toIndex and
  // groupCount, so the first cannot satisfy the second check.
  common::LogCapture logs;
  {
    ReorderRun run("heading: ONE|\nheading: TWO");
    // The same place: the request is taken and nothing else happens.
    EXPECT_EQ(run.plugin->run(1, 1), SceneReorderPlugin::Outcome::Unchanged);
    EXPECT_EQ(run.cleared, 1);
    // Outside the list: neither the lists nor the document change.
    EXPECT_EQ(run.plugin->run(0, 5), SceneReorderPlugin::Outcome::Failed);
    EXPECT_EQ(describe(run.fx.editor), "heading: ONE|\nheading: TWO");
    EXPECT_EQ(run.scenes(), (std::vector<std::string>{"ONE:1:0", "TWO:2:1"}));
    EXPECT_TRUE(run.saved.empty());
    EXPECT_TRUE(run.tags.empty());
    EXPECT_TRUE(logs.contains(R"(SceneReorderPlugin: Index out of bounds {"fromIndex":0,"toIndex":5,"groupCount":2})"));
  }
  {
    // Lists longer than the document's scenes: the lists move, the text cannot.
    ReorderRun run("action: only text|");
    run.lists.scenes = {SceneEntry{"scene-a", 1, "A"}, SceneEntry{"scene-b", 2, "B", {}, {}, 1}};
    EXPECT_EQ(run.plugin->run(0, 1), SceneReorderPlugin::Outcome::Failed);
    // groupCount is the number of scenes found in the text, here 0 because the only block is an
    // action. Both indexes fit the two-entry list, so the failure comes from the text stage.
    EXPECT_TRUE(logs.contains(R"(SceneReorderPlugin: Index out of bounds {"fromIndex":0,"toIndex":1,"groupCount":0})"));
    EXPECT_EQ(describe(run.fx.editor), "action: only text|");
  }
  {
    ReorderRun run("heading: ONE|");
    // Erasing the only block leaves the root empty, which is reported with a message of its own.
    run.fx.editor.update([](Transaction& tx) { tx.erase(0); });
    run.lists.scenes = {SceneEntry{"scene-a", 1, "A"}, SceneEntry{"scene-b", 2, "B", {}, {}, 1}};
    run.plugin->run(1, 0);
    EXPECT_TRUE(logs.contains("SceneReorderPlugin: No children in root"));
  }
}

TEST(SceneReorder, ASecondRequestWhileOneRunsIsSkipped) {
  common::LogCapture logs;
  ReorderRun run("heading: ONE|\nheading: TWO\nheading: THREE");
  // Stays empty if the callback does not run, and then the comparison with Skipped fails too.
  std::optional<SceneReorderPlugin::Outcome> inner;
  // The store's change notification asks for another move between the two stages.
  run.onReorderScenes = [&] { inner = run.plugin->run(2, 0); };
  // The outer call stores the new lists, which fires the callback; the nested call is turned away
  // and the outer one goes on to move the text.
  EXPECT_EQ(run.plugin->run(0, 1), SceneReorderPlugin::Outcome::Moved);
  EXPECT_EQ(inner, SceneReorderPlugin::Outcome::Skipped);
  EXPECT_TRUE(logs.contains("SceneReorderPlugin: Already processing, skipping"));
  EXPECT_EQ(run.cleared, 1);  // the skipped request stays where it is
  // Just the outer move shows: ONE went to position 1, and THREE was not brought to the top.
  EXPECT_EQ(describe(run.fx.editor), "heading: TWO\nheading: |ONE\nheading: THREE");
  // Once finished, the next request runs.
  run.onReorderScenes = nullptr;
  // The list is now TWO, ONE, THREE, so position 2 is THREE. This call would be skipped if the
  // running mark outlived the first move.
  EXPECT_EQ(run.plugin->run(2, 0), SceneReorderPlugin::Outcome::Moved);
}

TEST(SceneReorder, OneUndoStepTakesTheMoveBack) {
  ReorderRun run("heading: ONE|\naction: a\nheading: TWO\naction: b");
  // Keys in the starting order: 0 heading ONE, 1 its action, 2 heading TWO, 3 its action. After
  // the move TWO leads, so block 0 must carry keys[2].
  const std::vector<NodeKey> keys = [&] {
    std::vector<NodeKey> k;
    for (const auto& b : run.fx.editor.document().blocks()) k.push_back(b->key);
    return k;
  }();
  ASSERT_EQ(run.plugin->run(1, 0), SceneReorderPlugin::Outcome::Moved);
  // The moved blocks keep their keys, so the page moves its elements instead of redrawing them.
  EXPECT_EQ(run.fx.editor.document().block(0).key, keys[2]);
  ASSERT_TRUE(run.fx.editor.canUndo());
  ASSERT_TRUE(run.fx.editor.undo());
  EXPECT_EQ(describe(run.fx.editor), "heading: ONE|\naction: a\nheading: TWO\naction: b");
  // A step still left here would mean the move had been split in the history.
  EXPECT_FALSE(run.fx.editor.canUndo());
  // The undo is an ordinary change (saved after the pause, extracted again), not a reorder.
  ASSERT_EQ(run.tags.size(), 2u);
  EXPECT_FALSE(run.tags[1].count("scene-reorder"));
  ASSERT_TRUE(run.fx.editor.redo());
  EXPECT_EQ(describe(run.fx.editor), "heading: |TWO\naction: b\nheading: ONE\naction: a");
}

TEST(SceneReorderLists, OutlineEntriesFollowTheSceneAboveThem) {
  // act (start), s1, beat (after s1), s2, s3 — moving s1 to the end takes its beat along.
  std::vector<SceneEntry> scenes = {{"s1", 1, "S1", {}, {}, 1}, {"s2", 2, "S2", {}, {}, 3}, {"s3", 3, "S3", {}, {}, 4}};
  // The entries stand out of document order here; the result comes back sorted by documentOrder,
  // act before beat.
  std::vector<OutlineEntry> outlines = {{"beat", 3, "BEAT", 2}, {"act", 1, "ACT", 0}};
  auto lists = reorderSceneLists(scenes, outlines, 0, 2);
  ASSERT_TRUE(lists);
  std::vector<std::pair<std::string, std::int64_t>> order;
  for (const auto& s : lists->scenes) order.emplace_back(s.id + "#" + std::to_string(s.number), s.documentOrder);
  for (const auto& o : lists->outlines) order.emplace_back(o.id, o.documentOrder);
  // Before the move the shared order is act 0, s1 1, beat 2, s2 3, s3 4. Taking s1 and beat to the
  // end gives act 0, s2 1, s3 2, s1 3, beat 4, and the scenes are renumbered 1 to 3.
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"s2#1", 1}, {"s3#2", 2}, {"s1#3", 3}, {"act", 0}, {"beat", 4}}));
  // Three scenes have positions 0 to 2, so a move from 3 gives no lists at all.
  EXPECT_FALSE(reorderSceneLists(scenes, outlines, 3, 0));
}

}  // namespace
}  // namespace penlore::editor
