/*
 * Drives the writing assistant from its entry points to the pending result in the store, with a
 * scripted backend and a manual clock. A test sets the script data, scripts an answer, starts a
 * request and then runs the clock so that the answer arrives. It then looks at the request body,
 * the store's flags, the toasts and the log. The answer has to be scripted before the clock runs,
 * since a call without one stays open.
 */
#include "services/writing_assistant.h"

#include <gtest/gtest.h>

#include "common/log.h"
#include "services/tests/assistant_fixture.h"

namespace penlore::services {
namespace {

using editor::ElementType;
using testing::AssistantFixture;

class WritingAssistantTest : public AssistantFixture {};

// Each refused entry point gives its own toast, and the generate dialog stays closed while the
// sign-in dialog opens.
TEST_F(WritingAssistantTest, AnonymousEntryPointsOpenTheSignInDialogInstead) {
  EXPECT_FALSE(assistant_->openGenerateDialog());
  EXPECT_FALSE(assistant_->openRegenerateDialog("scene-1"));
  EXPECT_TRUE(users_->showAuthDialog());
  EXPECT_FALSE(store_->showGenerateDialog());
  EXPECT_EQ(toastTexts(), (std::vector<std::string>{"info: <toasts.ai.featuresRequireAuthorization>",
                                                     "info: <toasts.ai.featuresRequireAuthorization>"}));

  // Calling the request directly, past the dialog, must be refused too, before any flag is set or
  // any call is made.
  assistant_->generateScenes(2, "");
  EXPECT_TRUE(functions_.calls.empty());
  EXPECT_FALSE(store_->isGenerating());
}

TEST_F(WritingAssistantTest, GenerateSendsTheContextAndLeavesTheElementsPending) {
  signIn();
  document = "[HEADING] INT. LAB - NIGHT\n[ACTION] Sparks.";
  characters = {"ADA", "BO"};
  ASSERT_TRUE(assistant_->openGenerateDialog());
  EXPECT_TRUE(store_->showGenerateDialog());
  EXPECT_EQ(store_->dialogMode(), DialogMode::Generate);

  functions_.answerContent("Here you go:\n[HEADING] EXT. ROOF - DAWN\n[CHARACTER] ADA\n[DIALOGUE] Look.");
  assistant_->generateScenes(2, " make it tense ");
  // The dialog closes and the flags are set at once, before the clock has delivered anything.
  EXPECT_FALSE(store_->showGenerateDialog());
  EXPECT_TRUE(store_->isGenerating());
  EXPECT_TRUE(store_->busy());
  clock_.runPending();

  ASSERT_EQ(functions_.calls.size(), 1u);
  EXPECT_NE(functions_.calls[0].url.find("/functions/v1/llm-proxy"), std::string::npos);
  const nlohmann::json body = functions_.lastBody();
  // These are the defaults of ModelOptions, which the assistant passes unchanged. No model is
  // named in the request.
  EXPECT_EQ(body["temperature"], 0.7);
  EXPECT_EQ(body["maxTokens"], 2000);
  EXPECT_FALSE(body.contains("model"));
  ASSERT_EQ(body["messages"].size(), 2u);
  EXPECT_EQ(body["messages"][0]["role"], "system");
  const std::string user = body["messages"][1]["content"];
  // The existing script stands between triple quotes, so the model can tell it from the
  // instructions.
  EXPECT_NE(user.find("\"\"\"\n[HEADING] INT. LAB - NIGHT\n[ACTION] Sparks.\n\"\"\""), std::string::npos);
  EXPECT_NE(user.find("CHARACTERS IN THIS SCRIPT: ADA, BO\n"), std::string::npos);
  // An empty list of locations leaves out its whole line, not just the names.
  EXPECT_EQ(user.find("LOCATIONS IN THIS SCRIPT"), std::string::npos);
  // The spaces around the instructions have been trimmed.
  EXPECT_NE(user.find("Write 2 new scenes that continue the story naturally.\n\nADDITIONAL INSTRUCTIONS:\nmake it tense"),
            std::string::npos);

  ASSERT_TRUE(store_->pendingContent());
  // The opening prose is gone, and the elements wait in the store.
  EXPECT_EQ(*store_->pendingContent(),
            (std::vector<GeneratedElement>{{ElementType::Heading, "EXT. ROOF - DAWN"},
                                           {ElementType::Character, "ADA"},
                                           {ElementType::Dialogue, "Look."}}));
  EXPECT_FALSE(store_->isGenerating());
  // The number in the toast is the count that was asked for, here 2, not the number of headings in
  // the answer.
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"success: <toasts.ai.generated> 2 <toasts.ai.scenes>"});
}

TEST_F(WritingAssistantTest, BackendFailuresBecomeTheGenerationError) {
  signIn();
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  // The first two rows pass on the backend's own error text. The others fall back to a fixed text
  // when that text is missing or not a string, when the body is empty, or when the content is
  // empty or of the wrong type.
  const std::vector<Case> cases = {
      {500, R"({"error":"Upstream model failed"})", "Upstream model failed"},
      {200, R"({"success":false,"error":"Quota exceeded"})", "Quota exceeded"},
      {200, R"({"success":false})", "AI request failed"},
      {200, "", "No response from AI service"},
      {200, R"({"success":true,"content":""})", "Failed to generate scenes"},
      // Fields of the wrong type are read as absent, never as an end of the program.
      {200, R"({"success":"true","error":"Odd backend"})", "Odd backend"},
      {200, R"({"success":1,"error":7})", "AI request failed"},
      {200, R"({"success":true,"content":7,"usage":{"totalTokens":2}})", "Failed to generate scenes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The store and the toasts live on across rows, so the list is cleared to leave just this
    // row's toast.
    toasts.clear();
    // A new capture for each row keeps an entry of an earlier row from satisfying the check.
    common::LogCapture log;
    functions_.answer(c.status, c.body);
    assistant_->generateScenes(1, "");
    clock_.runPending();
    EXPECT_EQ(store_->generationError(), c.error);
    EXPECT_FALSE(store_->isGenerating());
    EXPECT_FALSE(store_->pendingContent());
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"error: <toasts.assistant.generationFailed> " + c.error});
    EXPECT_TRUE(log.contains("[useAIRequest] Scene generation failed: " + c.error));
    if (c.status == 500) {
      EXPECT_TRUE(log.contains("[LLMProxy] Edge function error:"));
    }
  }
}

// Usage counts are secondary: a string or a null there must not cost the user the generated
// content.
TEST_F(WritingAssistantTest, UsageCountsOfTheWrongTypeAreIgnored) {
  signIn();
  functions_.answer(200, R"({"success":true,"content":"[HEADING] INT. HALL - DAY","usage":{"promptTokens":"12","totalTokens":null}})");
  assistant_->generateScenes(1, "");
  clock_.runPending();
  ASSERT_TRUE(store_->pendingContent());
  EXPECT_EQ(*store_->pendingContent(), (std::vector<GeneratedElement>{{ElementType::Heading, "INT. HALL - DAY"}}));
  EXPECT_FALSE(store_->generationError());
}

TEST_F(WritingAssistantTest, OneRequestAtATimeAndTheTimeLimitEndsIt) {
  signIn();
  assistant_->generateScenes(3, "");  // no answer is scripted: the call hangs
  clock_.runPending();
  ASSERT_TRUE(store_->busy());
  // The guard refuses the second start, so the number of calls stays at 1 and a warning is shown.
  assistant_->generateScenes(1, "");
  EXPECT_EQ(functions_.calls.size(), 1u);
  EXPECT_EQ(toastTexts().back(), "warning: <toasts.ai.pleaseWaitForAI>");

  common::LogCapture log;
  // The limit is tested on both sides: at 29999 ms the request is still running, and one
  // millisecond later it has ended.
  clock_.advance(kModelCallTimeoutMs - 1);
  EXPECT_TRUE(store_->isGenerating());
  clock_.advance(1);
  EXPECT_FALSE(store_->isGenerating());
  EXPECT_EQ(store_->generationError(), "llm-proxy timed out after 30000ms");
  // A timeout also counts against the health of the connection.
  EXPECT_EQ(health_->state(), sync::ConnectionState::Degraded);
}

TEST_F(WritingAssistantTest, SignedOutSessionIsNotAuthenticated) {
  signIn();
  LlmProxyClient bare(*client_, nullptr);
  sync::BackendClient unconfigured(clock_, functions_, *storage_, sync::BackendConfig{});
  LlmProxyClient local(unconfigured, nullptr);
  // The optional shows whether the callback has run at all, apart from what it returned.
  std::optional<common::Result<ModelAnswer>> got;
  // The clock is not run after this call, so the missing configuration has to be reported at once.
  local.callModel({{"user", "x"}}, {}, [&](auto r) { got.emplace(std::move(r)); });
  ASSERT_TRUE(got && !got->ok());
  EXPECT_EQ(got->errorMessage(), "Supabase not configured");

  users_->logout();
  clock_.runPending();
  // Without the reset, the first result could pass for the answer to the second call.
  got.reset();
  bare.callModel({{"user", "x"}}, {}, [&](auto r) { got.emplace(std::move(r)); });
  ASSERT_TRUE(got && !got->ok());
  EXPECT_EQ(got->errorMessage(), "Not authenticated");
  // Both refusals come before the network: no request has been sent.
  EXPECT_TRUE(functions_.calls.empty());
}

TEST_F(WritingAssistantTest, RegenerateSendsTheNeighboursAndNamesTheScene) {
  signIn();
  document = "[HEADING] ONE\n[ACTION] 1\n[HEADING] TWO\n[ACTION] 2\n[HEADING] THREE\n[ACTION] 3";
  // The order of this list has to match the headings in the document, because a scene is found by
  // its position.
  scenes = {{"scene-a", "ONE"}, {"scene-b", "TWO"}, {"scene-c", "THREE"}};
  locations = {"LAB"};
  ASSERT_TRUE(assistant_->openRegenerateDialog("scene-b"));
  ASSERT_TRUE(store_->dialogScene());
  EXPECT_EQ(store_->dialogScene()->index, 1u);

  functions_.answerContent("[HEADING] TWO AGAIN\n[ACTION] new");
  assistant_->regenerateScene("");
  EXPECT_EQ(store_->regeneratingSceneId(), "scene-b");
  clock_.runPending();

  const std::string user = functions_.lastBody()["messages"][1]["content"];
  // The whole script is not sent when a scene is regenerated; only the neighbouring scenes are.
  EXPECT_EQ(user.find("EXISTING SCRIPT CONTEXT"), std::string::npos);
  EXPECT_NE(user.find("Regenerate this scene: TWO\n\nPREVIOUS SCENE(S) FOR CONTEXT:\n[HEADING] ONE\n[ACTION] 1\n\n"),
            std::string::npos);
  EXPECT_NE(user.find("NEXT SCENE(S) FOR CONTEXT (scene should lead into this):\n[HEADING] THREE\n[ACTION] 3"),
            std::string::npos);
  // The same list is used twice, in the prompt itself and in the general part of the user message
  // checked next.
  EXPECT_NE(user.find("KNOWN LOCATIONS: LAB\n"), std::string::npos);
  EXPECT_NE(user.find("LOCATIONS IN THIS SCRIPT: LAB"), std::string::npos);

  ASSERT_TRUE(store_->pendingRegeneration());
  EXPECT_EQ(store_->pendingRegeneration()->sceneId, "scene-b");
  EXPECT_EQ(store_->pendingRegeneration()->elements.size(), 2u);
  // The id is cleared once the answer is in, while the pending result keeps its own copy.
  EXPECT_FALSE(store_->regeneratingSceneId());
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"success: <toasts.ai.sceneRegenerated>"});
}

TEST_F(WritingAssistantTest, RegenerateRefusesWithoutSceneContentOrContext) {
  signIn();
  // The dialog opens even for an unknown id but holds no scene, and the request then reports that.
  assistant_->openRegenerateDialog("unknown");  // not in the scene list
  assistant_->regenerateScene("");
  scenes = {{"scene-a", "ONE"}};
  assistant_->openRegenerateDialog("scene-a");
  assistant_->regenerateScene("");  // no document content
  // There is text now but no heading, so scene 0 cannot be found and no context can be built.
  document = "[ACTION] no headings";
  common::LogCapture log;
  assistant_->regenerateScene("");
  EXPECT_EQ(toastTexts(), (std::vector<std::string>{"error: <toasts.ai.missingSceneInfo>",
                                                     "error: <toasts.ai.noScriptContent>",
                                                     "error: <toasts.ai.couldNotPrepareContext>"}));
  // The third refusal comes after the id has been set, so this also checks that it is taken back.
  EXPECT_FALSE(store_->regeneratingSceneId());
  EXPECT_TRUE(functions_.calls.empty());
}

}  // namespace
}  // namespace penlore::services
