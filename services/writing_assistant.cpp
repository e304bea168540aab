/*
 * Turns the user's requests for new or rewritten scenes into model calls and puts the results into
 * the store. A request passes the sign-in and busy checks, marks itself as running, builds its
 * prompt from the data that the hooks supply and goes through generateScene, which both kinds
 * share. The callback then stores the parsed elements as pending, or reports the failure, and
 * clears the mark. Nothing is written into the script here. The mark has to be cleared on every
 * way out while the assistant exists.
 */
#include "services/writing_assistant.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/log.h"
#include "services/assistant_context.h"
#include "services/assistant_prompts.h"

namespace penlore::services {

namespace {

using Json = nlohmann::json;

// A toast is an array of segments, each holding either a message key or literal text. The double
// braces make a JSON object; with single ones the library would build a two-element array.
Json keySegment(const char* key) { return Json{{"key", key}}; }
Json textSegment(const std::string& text) { return Json{{"text", text}}; }

}  // namespace

WritingAssistant::WritingAssistant(AIStore& store, ModelCall call, AssistantHooks hooks)
    : store_(store), call_(std::move(call)), hooks_(std::move(hooks)) {}

WritingAssistant::~WritingAssistant() { *alive_ = false; }

// Hooks may be left unset. Without a toast hook the message is dropped and the request goes on.
void WritingAssistant::toastKey(const char* type, const char* key) {
  if (hooks_.toast) hooks_.toast(type, Json::array({keySegment(key)}));
}

bool WritingAssistant::openGenerateDialog() {
  if (!store_.requireAuth()) {
    toastKey("info", "toasts.ai.featuresRequireAuthorization");
    return false;
  }
  store_.openDialog(DialogMode::Generate, std::nullopt);
  return true;
}

// The dialog also opens when the id is not in the list. It then holds no scene, and
// regenerateScene reports the missing information.
bool WritingAssistant::openRegenerateDialog(const std::string& sceneId) {
  if (!store_.requireAuth()) {
    toastKey("info", "toasts.ai.featuresRequireAuthorization");
    return false;
  }
  std::optional<DialogScene> scene;
  const std::vector<SceneRef> scenes = hooks_.scenes ? hooks_.scenes() : std::vector<SceneRef>{};
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    // The position is kept along with the id because regenerationContext finds the scene in the
    // tagged text by its index.
    if (scenes[i].id == sceneId) scene = DialogScene{scenes[i].id, scenes[i].title, i};
  }
  store_.openDialog(DialogMode::Regenerate, std::move(scene));
  return true;
}

void WritingAssistant::closeDialog() { store_.setShowGenerateDialog(false); }

// Common gate for both requests. The busy case shows a warning, while a missing sign-in adds no
// toast here.
bool WritingAssistant::guard() {
  if (!store_.requireAuth()) return false;
  if (store_.busy()) {
    toastKey("warning", "toasts.ai.pleaseWaitForAI");
    return false;
  }
  return true;
}

// Logs the failure and shows it as a toast. The prefix chooses the toast's key: a prefix other
// than kGenerationPrefix counts as a regeneration.
void WritingAssistant::failed(const std::string& prefix, const std::string& message) {
  const std::string shown = message.empty() ? "Unknown error" : message;
  common::logError("[useAIRequest] " + prefix + " failed: " + shown);
  const char* key = prefix == kGenerationPrefix ? "toasts.assistant.generationFailed"
                                                : "toasts.assistant.regenerationFailed";
  Json title = Json::array({keySegment(key), textSegment(" ")});
  // An empty message is logged as "Unknown error", but the toast gets a key instead of the English
  // text.
  title.push_back(message.empty() ? keySegment("toasts.ai.unknownError") : textSegment(message));
  if (hooks_.toast) hooks_.toast("error", std::move(title));
}

// Sends one system and one user message and parses the answer. The raw text is handed on with the
// elements, because the callers use it to recognise an empty answer.
void WritingAssistant::generateScene(const std::string& prompt, const std::optional<std::string>& existingScript,
                                     const std::vector<std::string>& characters,
                                     const std::vector<std::string>& locations,
                                     common::Completion<GeneratedScene> done) {
  std::vector<ChatMessage> messages = {
      {"system", kAssistantSystemMessage},
      {"user", assistantUserMessage(prompt, existingScript, characters, locations)},
  };
  call_(messages, ModelOptions{}, [done = std::move(done)](common::Result<ModelAnswer> answer) {
    // A failed call is passed on with its error unchanged, and nothing is parsed.
    if (!answer.ok()) return done(common::Result<GeneratedScene>(answer.error()));
    ParsedAnswer parsed = parseTaggedAnswer(answer->content);
    done(GeneratedScene{std::move(parsed.elements), answer->content});
  });
}

void WritingAssistant::generateScenes(int count, const std::string& instructions) {
  // The guard runs before the flags are set: set first, they would make it refuse every start.
  if (!guard()) return;
  // The count is limited before use, so the prompt and the success toast name the same number.
  count = std::clamp(count, kMinSceneCount, kMaxSceneCount);
  store_.setShowGenerateDialog(false);
  // An error left by an earlier request would otherwise stay visible during this one.
  store_.setGenerationError(std::nullopt);
  store_.setIsGenerating(true);

  std::optional<std::string> context;
  if (hooks_.taggedDocument) {
    // Without a document, or with an empty one, the request still goes out, just without context.
    // Regeneration is stricter and needs the text.
    if (auto tagged = hooks_.taggedDocument(); tagged && !tagged->empty()) context = generationContext(*tagged);
  }
  const auto characters = hooks_.characters ? hooks_.characters() : std::vector<std::string>{};
  const auto locations = hooks_.locations ? hooks_.locations() : std::vector<std::string>{};
  // The answer may arrive after the assistant is gone. The weak pointer does not keep it alive but
  // lets the callback notice this and return before it touches any member.
  std::weak_ptr<bool> alive = alive_;
  generateScene(generateScenesPrompt(count, instructions), context, characters, locations,
                [this, alive, count](common::Result<GeneratedScene> result) {
                  if (alive.expired()) return;
                  // A successful call with no text is turned into an error here, so it takes the
                  // same path as a failed call.
                  if (result.ok() && result->raw.empty()) result = common::Error{kFailedToGenerate};
                  if (!result.ok()) {
                    failed(kGenerationPrefix, result.errorMessage());
                    store_.setGenerationError(result.errorMessage());
                  } else {
                    store_.setPendingContent(std::move(result.value().elements));
                    if (hooks_.toast) {
                      hooks_.toast("success", Json::array({keySegment("toasts.ai.generated"),
                                                           textSegment(" " + std::to_string(count) + " "),
                                                           keySegment(count == 1 ? "toasts.ai.scene"
                                                                                 : "toasts.ai.scenes")}));
                    }
                  }
                  // Reached after success and failure alike. If the flag stayed set, guard would
                  // refuse every later start.
                  store_.setIsGenerating(false);
                });
}

// The scene and the document are checked before the guard, so these two errors are shown even
// while another request is running.
void WritingAssistant::regenerateScene(const std::string& instructions) {
  const std::optional<DialogScene> scene = store_.dialogScene();
  if (!scene) return toastKey("error", "toasts.ai.missingSceneInfo");
  std::optional<std::string> tagged = hooks_.taggedDocument ? hooks_.taggedDocument() : std::nullopt;
  if (!tagged) return toastKey("error", "toasts.ai.noScriptContent");
  if (!guard()) return;
  store_.setShowGenerateDialog(false);
  store_.setRegeneratingSceneId(scene->id);

  // The index dates from the opening of the dialog, while the text is read now.
  const std::optional<RegenerationContext> context = regenerationContext(*tagged, scene->index, scene->title);
  if (!context) {
    toastKey("error", "toasts.ai.couldNotPrepareContext");
    // The id was set above, so this early return has to clear it, or the scene would stay marked
    // as being regenerated.
    store_.setRegeneratingSceneId(std::nullopt);
    return;
  }
  const auto characters = hooks_.characters ? hooks_.characters() : std::vector<std::string>{};
  const auto locations = hooks_.locations ? hooks_.locations() : std::vector<std::string>{};
  std::weak_ptr<bool> alive = alive_;
  // No existing script is passed, since the prompt already carries the neighbouring scenes.
  generateScene(regenerateScenePrompt(*context, characters, locations, instructions), std::nullopt, characters,
                locations, [this, alive, sceneId = scene->id](common::Result<GeneratedScene> result) {
                  if (alive.expired()) return;
                  if (result.ok() && result->raw.empty()) result = common::Error{kFailedToRegenerate};
                  if (!result.ok()) {
                    failed(kRegenerationPrefix, result.errorMessage());
                  } else {
                    store_.setPendingRegeneration(PendingRegeneration{sceneId, std::move(result.value().elements)});
                    toastKey("success", "toasts.ai.sceneRegenerated");
                  }
                  store_.setRegeneratingSceneId(std::nullopt);
                });
}

}  // namespace penlore::services
