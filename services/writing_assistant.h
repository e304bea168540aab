#pragma once
// The writing assistant's two functions, run from the dialog: generate new scenes that continue
// the open script, and regenerate one scene in place. Each builds its context and prompt, runs
// the model call as a guarded request (signed in only, one at a time) and leaves the parsed
// elements in AIStore for the editor to insert. Toasts and the open script come through hooks,
// so the assistant is tested without any window or network of its own.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/ai_store.h"
#include "services/llm_proxy_client.h"

namespace penlore::services {

inline constexpr const char* kGenerationPrefix = "Scene generation";
inline constexpr const char* kRegenerationPrefix = "Scene regeneration";
inline constexpr const char* kAuthenticationRequired = "Authentication required";
inline constexpr const char* kAiBusy = "AI Busy";
inline constexpr const char* kFailedToGenerate = "Failed to generate scenes";
inline constexpr const char* kFailedToRegenerate = "Failed to regenerate scene";

struct SceneRef {
  std::string id;
  std::string title;
};

struct AssistantHooks {
  // The open script's document as tagged text; none when there is no document content.
  std::function<std::optional<std::string>()> taggedDocument;
  // The open script's scenes in scene-list order, and its character and location names.
  std::function<std::vector<SceneRef>()> scenes;
  std::function<std::vector<std::string>()> characters;
  std::function<std::vector<std::string>()> locations;
  // Shows a toast: its type ("success", "error", "warning", "info") and message segments.
  std::function<void(const char* type, nlohmann::json title)> toast;
};

// The model call the assistant makes: the messages and options, answered with the model's text.
using ModelCall = std::function<void(const std::vector<ChatMessage>&, const ModelOptions&,
                                     common::Completion<ModelAnswer>)>;

struct GeneratedScene {
  std::vector<GeneratedElement> elements;
  std::string raw;
};

class WritingAssistant {
 public:
  WritingAssistant(AIStore& store, ModelCall call, AssistantHooks hooks);
  ~WritingAssistant();
  WritingAssistant(const WritingAssistant&) = delete;
  WritingAssistant& operator=(const WritingAssistant&) = delete;

  // The entry points: each asks for a signed-in user first (the sign-in dialog and the info
  // toast "AI features require authorization" otherwise). Answer whether the dialog opened.
  bool openGenerateDialog();
  bool openRegenerateDialog(const std::string& sceneId);
  void closeDialog();

  // The dialog's start button in each mode (`count` is clamped to 1..10).
  void generateScenes(int count, const std::string& instructions);
  void regenerateScene(const std::string& instructions);

  // One model call with the assistant's messages, its answer parsed.
  void generateScene(const std::string& prompt, const std::optional<std::string>& existingScript,
                     const std::vector<std::string>& characters, const std::vector<std::string>& locations,
                     common::Completion<GeneratedScene> done);

 private:
  // The guard's checks before an operation starts: signed in and not busy.
  bool guard();
  void failed(const std::string& prefix, const std::string& message);
  void toastKey(const char* type, const char* key);

  AIStore& store_;
  ModelCall call_;
  AssistantHooks hooks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::services
