/*
 * Pins down how much of the script reaches the model and how the prompt texts are put together.
 * The context tests build scenes of exact length, so that a text lands precisely on a limit or
 * just past it: 12000 characters for generation, 6000 for neighbouring scenes. The remaining tests
 * compare prompts mostly as whole strings, so a changed line break or an optional section that
 * should have been left out fails them.
 */
#include "services/assistant_context.h"

#include <gtest/gtest.h>

#include "common/log.h"
#include "services/assistant_prompts.h"
#include "services/tagged_text.h"

namespace penlore::services {
namespace {

// A scene of exactly `length` characters (at least 21): its heading and one action line.
std::string sceneOf(std::size_t length, char fill) {
  std::string heading = "[HEADING] " + std::string(1, fill);
  std::string action = "\n[ACTION] ";
  // Heading and action prefix take 11 + 10 = 21 characters and the fill makes up the rest. A
  // smaller length would wrap the unsigned subtraction round to a huge count.
  return heading + action + std::string(length - heading.size() - action.size(), fill);
}

std::string joined(const std::vector<std::string>& scenes) {
  std::string out;
  for (std::size_t i = 0; i < scenes.size(); ++i) out += (i ? "\n" : "") + scenes[i];
  return out;
}

TEST(GenerationContext, WithinTheLimitTheWholeScriptIsSent) {
  // The opening line has 17 characters with its line feed, and 17 + 11983 = 12000. It stands
  // before the first heading, so this also shows that a script that fits is sent without being cut
  // into scenes.
  std::string script = "[ACTION] opening\n" + sceneOf(11983, 'a');
  ASSERT_EQ(script.size(), 12000u);
  EXPECT_EQ(generationContext(script), script);
}

TEST(GenerationContext, LongScriptSendsItsLastWholeScenesWithinTheLimit) {
  // 20000 characters in five scenes of 3999 (plus the line feeds between them).
  std::vector<std::string> scenes;
  for (char c : std::string("abcde")) scenes.push_back(sceneOf(3999, c));
  const std::string script = joined(scenes);
  // 5 * 3999 characters plus 4 line feeds. Four scenes would still need 4 * 3999 + 3 = 15999, over
  // the limit.
  ASSERT_EQ(script.size(), 19999u);
  // Three scenes take 3 * 3999 + 2 = 11999 characters: they fit; four do not.
  EXPECT_EQ(generationContext(script), "[... earlier content truncated]\n" + joined({scenes[2], scenes[3], scenes[4]}));
}

TEST(GenerationContext, ExactlyAtTheLimitCountsAsFitting) {
  // All three come to 5000 + 5999 + 6000 + 2 = 17001, so the script has to be cut.
  std::vector<std::string> scenes = {sceneOf(5000, 'a'), sceneOf(5999, 'b'), sceneOf(6000, 'c')};
  // The last two take 5999 + 1 + 6000 = 12000.
  EXPECT_EQ(generationContext(joined(scenes)), "[... earlier content truncated]\n" + joined({scenes[1], scenes[2]}));
}

TEST(GenerationContext, LengthsCountCharactersNotBytes) {
  // 11000 Cyrillic letters are 22000 bytes but 11000 characters: within the limit.
  std::string cyrillic;
  for (int i = 0; i < 11000; ++i) cyrillic += "я";
  // The heading line and the action tag add 30 characters, which makes 11030 in all.
  const std::string script = "[HEADING] ИНТ. КУХНЯ\n[ACTION] " + cyrillic;
  EXPECT_EQ(generationContext(script), script);
}

TEST(NeighbourContext, CutsAtWholeScenesOrTheFirstSceneItself) {
  const std::string a = sceneOf(3000, 'a'), b = sceneOf(2999, 'b'), c = sceneOf(3001, 'c');
  EXPECT_EQ(neighbourContext({a, b}), a + "\n" + b);  // 6000: fits
  // 3000 + 1 + 3001 = 6002 is over the limit, so the second scene is left out whole rather than
  // shortened.
  EXPECT_EQ(neighbourContext({a, c}), a + "\n[... more scenes truncated]");
  const std::string big = sceneOf(7000, 'z');
  // When even the first scene is too long there is no whole scene to keep, so its first 6000
  // characters are sent, with a different closing note.
  EXPECT_EQ(neighbourContext({big, a}), big.substr(0, 6000) + "\n[... truncated]");
}

TEST(RegenerationContext, NeighboursOfFirstMiddleAndLastScene) {
  const std::vector<std::string> scenes = {"[HEADING] ONE\n[ACTION] 1", "[HEADING] TWO\n[ACTION] 2",
                                           "[HEADING] THREE\n[ACTION] 3", "[HEADING] FOUR\n[ACTION] 4"};
  // The prologue belongs to no scene: index 0 must still mean the scene ONE.
  const std::string script = "[ACTION] prologue\n" + joined(scenes);

  auto first = regenerationContext(script, 0, "ONE");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->headingText, "ONE");
  EXPECT_EQ(first->previous, "");
  // Just one scene follows, although two more exist; the previous side takes up to two.
  EXPECT_EQ(first->next, scenes[1]);

  auto last = regenerationContext(script, 3, "FOUR");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->previous, scenes[1] + "\n" + scenes[2]);  // two before, not three
  EXPECT_EQ(last->next, "");

  // The capture has to exist before the call whose log line it checks.
  common::LogCapture log;
  EXPECT_FALSE(regenerationContext(script, 4, "FIVE"));
  EXPECT_TRUE(log.contains("[AI Context] Invalid scene index"));
}

TEST(RegenerationContext, BlankHeadingLineFallsBackToTheSceneTitle) {
  // Only spaces follow the tag, so the heading text comes from the title passed in.
  auto context = regenerationContext("[HEADING]   \n[ACTION] x", 0, "INT. ROOM");
  ASSERT_TRUE(context);
  EXPECT_EQ(context->headingText, "INT. ROOM");
}

TEST(Prompts, GenerateAndUserMessageParts) {
  EXPECT_EQ(generateScenesPrompt(1, "  "), "Write 1 new scene that continue the story naturally.");
  EXPECT_EQ(generateScenesPrompt(3, "  a twist \n"),
            "Write 3 new scenes that continue the story naturally.\n\nADDITIONAL INSTRUCTIONS:\na twist");

  EXPECT_EQ(assistantUserMessage("P", std::string("[ACTION] x"), {"ADA", "BO"}, {"LAB"}),
            "EXISTING SCRIPT CONTEXT:\n\"\"\"\n[ACTION] x\n\"\"\"\n\n"
            "CHARACTERS IN THIS SCRIPT: ADA, BO\nLOCATIONS IN THIS SCRIPT: LAB\n\nWRITE A SCENE:\nP\n\n"
            "Remember: Use [TAG] format for every line. Match the language of the existing script if provided.");
  // Without script, characters and locations their sections vanish, but the line feed before the
  // request stays.
  EXPECT_EQ(assistantUserMessage("P", std::nullopt, {}, {}),
            "\nWRITE A SCENE:\nP\n\n"
            "Remember: Use [TAG] format for every line. Match the language of the existing script if provided.");
  EXPECT_NE(std::string(kAssistantSystemMessage).find("[PAREN] Parenthetical direction"), std::string::npos);
}

TEST(Prompts, RegeneratePromptLeavesOutMissingParts) {
  // The empty third field is the next scene, and the expected text has no section for it. The same
  // goes for the empty locations and instructions.
  RegenerationContext context{"INT. LAB", "[HEADING] BEFORE", ""};
  EXPECT_EQ(regenerateScenePrompt(context, {"ADA"}, {}, ""),
            "Regenerate this scene: INT. LAB\n\nPREVIOUS SCENE(S) FOR CONTEXT:\n[HEADING] BEFORE\n\n"
            "REGENERATE THE SCENE ABOVE: INT. LAB\nWrite a new version of this scene that maintains story "
            "continuity.\n\nAVAILABLE CHARACTERS: ADA\n");
  context = {"X", "", "[HEADING] AFTER"};
  const std::string prompt = regenerateScenePrompt(context, {}, {"LAB", "PIER"}, " louder ");
  EXPECT_EQ(prompt.find("PREVIOUS"), std::string::npos);
  EXPECT_NE(prompt.find("NEXT SCENE(S) FOR CONTEXT (scene should lead into this):\n[HEADING] AFTER\n\n"),
            std::string::npos);
  EXPECT_NE(prompt.find("KNOWN LOCATIONS: LAB, PIER\n"), std::string::npos);
  // "ADDITIONAL INSTRUCTIONS:", a line feed and "louder" are 24 + 1 + 6 = 31 characters. The match
  // at the very end shows that the instructions were trimmed and come last.
  EXPECT_EQ(prompt.substr(prompt.size() - 31), "ADDITIONAL INSTRUCTIONS:\nlouder");
}

}  // namespace
}  // namespace penlore::services
