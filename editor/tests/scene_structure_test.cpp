/*
 * Checks the helpers that work on scene structure: splitting a title, finding the active scene,
 * numbering and colouring blocks, working out a drag and drop, and moving the caret to a scene.
 * Navigation acts on the editor and moves just its caret; the others are calculations on a title,
 * a document or a hand-written list. Several depend on how a heading maps to a position in the
 * scene list: a blank heading takes a display number but is passed over when scenes are counted.
 */
#include "editor/scene_structure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log.h"
#include "editor/scene_drop.h"
#include "editor/scene_navigation.h"
#include "editor/tests/editor_test_helpers.h"

namespace penlore::editor {
namespace {

using testing::describe;
using testing::Fixture;

struct TitleCase {
  const char* title;
  // Written in the order location, type, time, metadata; {} stands for an absent type, time or
  // metadata.
  SceneTitleParts parts;
};

TEST(SceneTitleParts, SplitsTypeLocationTimeAndMetadata) {
  // The type is a run of capitals ended by a full stop, which is dropped: "INT./EXT. CAR" keeps
  // the inner stop and gives INT./EXT. The time follows the last spaced hyphen, so "A - B - DUSK"
  // leaves the location "A - B".
  const std::vector<TitleCase> cases = {
      {"INT. KITCHEN - DAY (FLASHBACK)", {"KITCHEN", "INT", "DAY", "FLASHBACK"}},
      {"EXT. PARK", {"PARK", "EXT", {}, {}}},
      {"  INT./EXT. CAR - NIGHT  ", {"CAR", "INT./EXT", "NIGHT", {}}},
      {"EXT. ROOF - LATER [ DREAM ]", {"ROOF", "EXT", "LATER", "DREAM"}},
      {"int. kitchen - day", {"int. kitchen", {}, "day", {}}},  // the type test is case-sensitive
      {"ИНТ. КУХНЯ - ДЕНЬ", {"КУХНЯ", "ИНТ", "ДЕНЬ", {}}},
      {"ЁЖ. ДВОР - УТРО", {"ДВОР", "ЁЖ", "УТРО", {}}},
      {"ÉXT. CAFÉ", {"CAFÉ", "ÉXT", {}, {}}},
      {"×INT. HALL", {"×INT. HALL", {}, {}, {}}},  // × is no capital
      {"INT. HALL-WAY", {"HALL-WAY", "INT", {}, {}}},  // a time needs white space around its hyphen
      {"INT. A - B - DUSK", {"A - B", "INT", "DUSK", {}}},
      {"INT.HOUSE", {"HOUSE", "INT", {}, {}}},
      {"KITCHEN", {"KITCHEN", {}, {}, {}}},
      {"(MONTAGE)", {"", {}, {}, "MONTAGE"}},
      {"", {"", {}, {}, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(sceneTitleParts(c.title), c.parts) << c.title;
}

TEST(ActiveScene, CountsSceneHeadingsUpToTheCaretBlock) {
  Fixture fx("action: title\nheading: ONE\naction: a\nheading:\naction: b\nheading: TWO\naction: c");
  const Document& doc = fx.editor.document();
  // Before the first heading the first scene is active; a blank heading starts no scene.
  const std::vector<std::pair<std::size_t, std::optional<std::size_t>>> cases = {
      {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 1}};
  // The third argument is the length of the scene list. Block 4 has one non-blank heading at or
  // above it, giving position 0; block 6 has two, giving 1.
  for (const auto& [block, expected] : cases) EXPECT_EQ(activeScenePosition(doc, block, 2), expected) << block;
  // The list is shorter than the document's scenes (extraction has not caught up), or empty.
  EXPECT_EQ(activeScenePosition(doc, 6, 1), std::nullopt);
  EXPECT_EQ(activeScenePosition(doc, 0, 0), std::nullopt);
}

TEST(SceneDecorations, NumbersEveryHeadingAndColoursOutlinesByLevelAndTitle) {
  Fixture fx("outline1: # ACT ONE\nheading: ONE\nheading:\noutline2: ## Chase\noutline3: ### Unknown\nheading: TWO\n"
             "outline7: Odd level");
  const Document& doc = fx.editor.document();
  // The level 2 Chase passes over o2, whose level is 1, and matches o3, which has no colour, so it
  // comes out neutral. Unknown matches no entry and is neutral as well.
  std::vector<OutlineEntry> outlines = {{"o1", 1, "ACT ONE", 0, "red"},
                                        {"o2", 1, "Chase", 2, "blue"},  // same title, other level
                                        {"o3", 2, "Chase", 3, std::nullopt}};
  SceneDecorations d = sceneDecorations(doc, outlines);
  auto key = [&](std::size_t i) { return doc.block(i).key; };
  // Block 2 is the blank heading: it takes number 2 here, so TWO gets 3, although
  // activeScenePosition would not count it.
  EXPECT_EQ(d.headingNumbers, (std::vector<std::pair<NodeKey, int>>{{key(1), 1}, {key(2), 2}, {key(5), 3}}));
  // The outline7 block gets no entry at all, not even neutral.
  EXPECT_EQ(d.outlineColors, (std::vector<std::pair<NodeKey, std::string>>{
                                 {key(0), "red"}, {key(3), "neutral"}, {key(4), "neutral"}}));
}

TEST(SceneDrop, TargetsAndPositionsFollowTheDisplayedList) {
  // act, s1, beat, seq, s2, s3
  const std::vector<SidebarEntry> items = {{"act", false}, {"s1", true}, {"beat", false},
                                           {"seq", false}, {"s2", true}, {"s3", true}};
  // Row 0 is left out because it lies above the first scene, and row 4 because it is s2 itself.
  EXPECT_EQ(sceneDropTargets(items, "s2"), (std::vector<std::size_t>{1, 2, 3, 5}));
  EXPECT_TRUE(sceneDropTargets(items, "act").empty());  // outline rows are not dragged
  struct Case {
    const char* dragged;
    const char* over;
    std::optional<SceneDrop> drop;
  };
  // SceneDrop holds the scene's old and new position, counting scene rows alone. Dropping s3 on
  // beat puts it below s1 and above s2, so one scene precedes it and the result is {2, 1}.
  const std::vector<Case> cases = {
      {"s1", "s3", SceneDrop{0, 2}},
      {"s3", "s1", SceneDrop{2, 0}},
      {"s1", "s2", SceneDrop{0, 1}},
      {"s3", "beat", SceneDrop{2, 1}},
      {"s1", "seq", SceneDrop{0, 0}},   // only past outline items: same position
      {"s2", "seq", SceneDrop{1, 1}},
      {"s2", "act", std::nullopt},      // before the first scene
      {"s2", "s2", std::nullopt},
      {"s2", "missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sceneDrop(items, c.dragged, c.over), c.drop) << c.dragged << " over " << c.over;
}

TEST(SceneNavigation, PutsTheCaretAtTheKthSceneHeading) {
  common::LogCapture logs;
  Fixture fx("action: x|\nheading: ONE\nheading:\nheading: TWO\nheading: THREE");
  std::vector<SceneEntry> scenes = {{"a", 1, "ONE"}, {"b", 2, "TWO"}, {"c", 3, "THREE"}, {"d", 4, "GONE"}};
  // c is at index 2 of the list, so the third non-blank heading is wanted; the blank block 2 is
  // passed over and block 4 is reached.
  auto key = navigateToScene(fx.editor, scenes, "c");
  EXPECT_EQ(describe(fx.editor), "action: x\nheading: ONE\nheading:\nheading: TWO\nheading: |THREE");
  EXPECT_EQ(key, fx.editor.document().block(4).key);

  EXPECT_EQ(navigateToScene(fx.editor, scenes, "nope"), std::nullopt);
  EXPECT_TRUE(logs.contains("NavigationPlugin: Scene not found nope"));
  // The entry exists, but the document has three scene headings for four entries, so the search in
  // the text fails, with a different message from the unknown identifier above.
  EXPECT_EQ(navigateToScene(fx.editor, scenes, "d"), std::nullopt);
  EXPECT_TRUE(logs.contains("NavigationPlugin: Target node not found in editor for scene index 3"));
  EXPECT_EQ(describe(fx.editor), "action: x\nheading: ONE\nheading:\nheading: TWO\nheading: |THREE");
  EXPECT_FALSE(fx.editor.canUndo());  // a caret move is no edit
}

}  // namespace
}  // namespace penlore::editor
