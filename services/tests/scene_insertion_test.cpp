/*
 * Checks how generated elements enter an editor document, either appended at the end or in place
 * of one scene. The tests load Fountain text, call the insertion function and compare the
 * document's tagged text before and after. Undo is part of the contract: a single step must take
 * back a whole insertion. Since tagged text has no line for an element without text, blank
 * paragraphs are checked on the blocks themselves.
 */
#include "services/scene_insertion.h"

#include <gtest/gtest.h>

#include "common/log.h"
#include "common/scheduler.h"
#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/scene_structure.h"
#include "editor/transaction.h"
#include "editor/stored_form.h"
#include "editor/text_to_document.h"
#include "services/tagged_text.h"

namespace penlore::services {
namespace {

using editor::ElementType;

// The clock is declared before the editor because members are built in order of declaration and
// the editor takes the clock in its initializer.
class SceneInsertionTest : public ::testing::Test {
 protected:
  void load(const std::string& fountain) { editor_.loadContent(editor::textToDocument(fountain)); }
  std::string tagged() const { return documentToTaggedText(editor_.document()); }

  common::ManualScheduler clock_;
  editor::Editor editor_{clock_};
  common::LogCapture log_;
};

TEST_F(SceneInsertionTest, AppendIsOneUndoStepAtTheEnd) {
  load("INT. LAB - NIGHT\n\nSparks fly.\n");
  const std::string before = tagged();
  std::vector<std::string> tagsSeen;
  // Tags are collected in a vector, not a set, so a second tagged update would show up as a second
  // entry.
  editor_.addChangeListener([&](const editor::Document&, const std::set<std::string>& tags) {
    for (const auto& tag : tags) tagsSeen.push_back(tag);
  });
  auto keys = appendGeneratedElements(editor_, {{ElementType::Heading, "EXT. ROOF - DAWN"},
                                                {ElementType::Character, "ADA"},
                                                {ElementType::Dialogue, ""}});
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(tagged(), before + "\n[HEADING] EXT. ROOF - DAWN\n[CHARACTER] ADA");  // the empty one has no text
  const editor::Document& doc = editor_.document();
  // The empty dialogue is missing from the tagged text, so its block is looked at directly. It
  // must be the last one and carry the last returned key.
  EXPECT_EQ(doc.block(doc.size() - 1).scriptType, "dialogue");
  EXPECT_EQ(doc.block(doc.size() - 1).key, keys.back());
  EXPECT_EQ(tagsSeen, std::vector<std::string>{"ai-generate"});
  // The logged count includes the empty element: three were given, two have text.
  EXPECT_TRUE(log_.contains("[AIPlugin] Appended 3 lines to editor"));

  ASSERT_TRUE(editor_.undo());
  EXPECT_EQ(tagged(), before);
}

TEST_F(SceneInsertionTest, ReplacesExactlyTheThirdSceneBlankHeadingIncluded) {
  load("INT. ONE - DAY\n\nOne.\n\nINT. TWO - DAY\n\nTwo.\n\nINT. THREE - DAY\n\nThree.\n\nINT. FOUR - DAY\n\nFour.\n");
  // A blank heading paragraph inside scene 3 is not a scene of its own.
  editor_.update([](editor::Transaction& tx) {
    // Entry 3 is the block index of INT. FOUR. Inserting there pushes that heading down, so the
    // blank one becomes the last block of scene 3.
    std::size_t four = editor::sceneHeadingIndices(tx.doc())[3];
    tx.insert(four, editor::makeScriptParagraph(ElementType::Heading, ""));
  });
  const std::string before = tagged();
  // Scene numbers start at 0, so 2 means INT. THREE. The range must end at INT. FOUR and not at
  // the blank heading before it.
  auto keys = replaceSceneElements(editor_, 2, {{ElementType::Heading, "EXT. THREE - NIGHT"},
                                                {ElementType::Action, "New three."}});
  ASSERT_TRUE(keys);
  EXPECT_EQ(tagged(),
            "[HEADING] INT. ONE - DAY\n[ACTION] One.\n[HEADING] INT. TWO - DAY\n[ACTION] Two.\n"
            "[HEADING] EXT. THREE - NIGHT\n[ACTION] New three.\n[HEADING] INT. FOUR - DAY\n[ACTION] Four.");
  // The comparison above cannot see a blank heading left behind, so the blocks are counted.
  std::size_t blankHeadings = 0;
  for (const auto& block : editor_.document().blocks())
    blankHeadings += editor::isHeadingParagraph(*block) && block->text().empty();
  EXPECT_EQ(blankHeadings, 0u);
  EXPECT_TRUE(log_.contains("[AIPlugin] Regenerated scene"));

  ASSERT_TRUE(editor_.undo());
  EXPECT_EQ(tagged(), before);
}

// Scene 1 has no heading after it, so both of its action paragraphs must go.
TEST_F(SceneInsertionTest, LastSceneRunsToTheEndAndAMissingSceneIsDropped) {
  load("INT. ONE - DAY\n\nOne.\n\nINT. TWO - DAY\n\nTwo.\n\nMore two.\n");
  ASSERT_TRUE(replaceSceneElements(editor_, 1, {{ElementType::Heading, "INT. TWO - NIGHT"}}));
  EXPECT_EQ(tagged(), "[HEADING] INT. ONE - DAY\n[ACTION] One.\n[HEADING] INT. TWO - NIGHT");
  const std::string before = tagged();
  // Only scenes 0 and 1 exist. Index 2 gives an empty result and leaves the document as it was.
  EXPECT_FALSE(replaceSceneElements(editor_, 2, {{ElementType::Action, "x"}}));
  EXPECT_EQ(tagged(), before);
}

}  // namespace
}  // namespace penlore::services
