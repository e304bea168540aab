// The writing assistant inside the real program (local only, so the writer is anonymous): the
// entry points send the writer to sign in, the store is mirrored, and results that arrive are
// inserted into the open script as one edit that is saved and extracted like typing.

#include "workspace/assistant_session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "editor/editor.h"
#include "editor/nodes.h"
#include "editor/scene_structure.h"
#include "editor/stored_form.h"
#include "services/ai_store.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "store/script_store.h"
#include "workspace/script_session.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using editor::ElementType;
using nlohmann::json;

struct Program : testing::ProgramRun {
  explicit Program(const std::filesystem::path& root) : ProgramRun(root) {
    app.subscribe([this](const std::string& event, const json& data) { events.emplace_back(event, data); });
  }
  // Closed while `events` still exists: closing raises store events of its own.
  ~Program() { close(); }
  editor::Editor& editor() { return *initializer->session()->editor(); }
  services::AIStore& ai() { return initializer->assistant()->store(); }
  std::vector<std::string> headings() {
    std::vector<std::string> out;
    for (std::size_t i : editor::sceneHeadingIndices(editor().document())) out.push_back(editor().document().block(i).text());
    return out;
  }
  std::string storedContent() {
    ScriptSession& session = *initializer->session();
    return initializer->database().get().value()->findById("scripts", session.activeScriptId()).value()->value("content", "");
  }
  std::vector<json> eventsNamed(const std::string& name) {
    std::vector<json> out;
    for (const auto& [event, data] : events)
      if (event == name) out.push_back(data);
    return out;
  }
  std::vector<std::pair<std::string, json>> events;
};

std::string threeScenes() {
  editor::Document doc;
  for (const char* heading : {"INT. ONE - DAY", "INT. TWO - DAY", "INT. THREE - DAY"}) {
    doc.appendBlock(editor::makeScriptParagraph(ElementType::Heading, heading));
    doc.appendBlock(editor::makeScriptParagraph(ElementType::Action, std::string("In ") + heading));
  }
  return editor::writeStoredDocument(doc);
}

class AssistantSessionTest : public testing::ProgramTest {};

TEST_F(AssistantSessionTest, AnonymousWriterIsSentToSignIn) {
  Program program(root);
  program.start();
  json stores = program.invoke("app.stores").value();
  ASSERT_TRUE(stores.contains("AIStore"));
  EXPECT_EQ(stores["AIStore"]["showGenerateDialog"], false);
  EXPECT_EQ(stores["AIStore"]["busy"], false);
  EXPECT_EQ(stores["AIStore"]["sceneCountBounds"], (json{{"min", 1}, {"max", 10}, {"default", 3}}));

  EXPECT_EQ(program.invoke("ai.openGenerateDialog").value(), (json{{"opened", false}}));
  EXPECT_EQ(program.invoke("app.stores").value()["UserStore"]["showAuthDialog"], true);
  auto toasts = program.eventsNamed("toast");
  ASSERT_FALSE(toasts.empty());
  EXPECT_EQ(toasts.back()["type"], "info");
  EXPECT_EQ(toasts.back()["title"], json::array({{{"key", "toasts.ai.featuresRequireAuthorization"}}}));

  EXPECT_EQ(program.invoke("ai.openRegenerateDialog", {{"sceneId", "scene-x"}}).value(), (json{{"opened", false}}));
  EXPECT_FALSE(program.invoke("ai.openRegenerateDialog").ok()) << "sceneId is required";

  // A count from the page of any size or kind is taken without overflowing on its way to the
  // 1 to 10 bound (the sanitizer pass sees a float-to-int overflow).
  for (const json& count : {json(1e300), json(-1e300), json(2.5), json("7")}) {
    SCOPED_TRACE(count.dump());
    EXPECT_TRUE(program.invoke("ai.generateScenes", {{"count", count}}).ok());
    EXPECT_EQ(program.invoke("app.stores").value()["AIStore"]["isGenerating"], false);
  }
}

TEST_F(AssistantSessionTest, ResultsAreInsertedIntoTheOpenScriptAndSavedAndExtractedLikeTyping) {
  Program program(root);
  program.start();
  ASSERT_TRUE(program.editor().replaceContent(threeScenes()).ok());
  program.clock().advance(3000);
  ASSERT_EQ(program.headings().size(), 3u);

  program.ai().setPendingContent(std::vector<services::GeneratedElement>{{ElementType::Heading, "EXT. FOUR - NIGHT"},
                                                                       {ElementType::Action, "Rain."}});
  program.clock().runPending();
  EXPECT_FALSE(program.ai().pendingContent());
  EXPECT_EQ(program.headings(), (std::vector<std::string>{"INT. ONE - DAY", "INT. TWO - DAY", "INT. THREE - DAY", "EXT. FOUR - NIGHT"}));
  auto inserted = program.eventsNamed("assistant.inserted");
  ASSERT_EQ(inserted.size(), 1u);
  EXPECT_EQ(inserted[0]["keys"].size(), 2u);
  EXPECT_EQ(inserted[0]["keys"][0], program.editor().document().block(6).key);
  // The editor's patch went out before the event that names its blocks.
  std::size_t patch = 0, event = 0;
  for (std::size_t i = 0; i < program.events.size(); ++i) {
    if (program.events[i].first == "editor.patch") patch = i;
    if (program.events[i].first == "assistant.inserted") event = i;
  }
  EXPECT_LT(patch, event);

  program.clock().advance(3000);  // autosave and extraction
  EXPECT_NE(program.storedContent().find("EXT. FOUR - NIGHT"), std::string::npos);
  const auto& scenes = program.initializer->session()->scripts().scenes();
  ASSERT_EQ(scenes.size(), 4u);

  // A rewrite of the second scene replaces it where it stands; the regeneration cover named its blocks.
  const std::string second = scenes[1].id;
  program.ai().setRegeneratingSceneId(second);
  json covering = program.invoke("app.stores").value()["AIStore"]["regeneratingBlocks"];
  EXPECT_EQ(covering["headingKey"], program.editor().document().block(2).key);
  EXPECT_EQ(covering["nextHeadingKey"], program.editor().document().block(4).key);
  EXPECT_EQ(covering["title"], "INT. TWO - DAY");
  program.ai().setRegeneratingSceneId(std::nullopt);
  program.ai().setPendingRegeneration(services::PendingRegeneration{second, {{ElementType::Heading, "INT. TWO - NIGHT"}}});
  program.clock().runPending();
  EXPECT_EQ(program.headings(), (std::vector<std::string>{"INT. ONE - DAY", "INT. TWO - NIGHT", "INT. THREE - DAY", "EXT. FOUR - NIGHT"}));
  ASSERT_TRUE(program.editor().undo());
  EXPECT_EQ(program.headings()[1], "INT. TWO - DAY");

  // A result for a scene this script does not have is dropped.
  const std::string before = editor::writeStoredDocument(program.editor().document());
  program.ai().setPendingRegeneration(services::PendingRegeneration{"scene-elsewhere", {{ElementType::Action, "x"}}});
  program.clock().runPending();
  EXPECT_EQ(editor::writeStoredDocument(program.editor().document()), before);
  EXPECT_FALSE(program.ai().pendingRegeneration());
}

}  // namespace
}  // namespace penlore::workspace
