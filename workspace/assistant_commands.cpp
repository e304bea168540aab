// The writing assistant's methods (ai.*): one per thing the writer does with it.
#include <nlohmann/json.hpp>

#include <algorithm>

#include "services/assistant_prompts.h"
#include "services/writing_assistant.h"
#include "workspace/app.h"
#include "workspace/assistant_session.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"

namespace penlore::workspace {

namespace {

using AssistantCommand = std::function<Json(services::WritingAssistant&, const Json& params)>;

// Wraps a plain function into a command handler. Whatever run returns becomes the answer, so the
// commands below never deal with done themselves, and the work is synchronous as far as the bridge
// is concerned.
void registerAssistantCommand(App& app, AppInitializer& initializer, const char* method, const char* summary,
                              AssistantCommand run) {
  // The assistant session is looked up at each call, since it may not exist yet at registration.
  // The initializer is held by reference and must outlive the command table.
  app.registerCommand(method, summary, [&initializer, run = std::move(run)](const Json& p, common::Completion<Json> done) {
    AssistantSession* assistant = initializer.assistant();
    if (!assistant) return done(common::Result<Json>::failure("The database is not open"));
    try {
      // Parameters are read inside run, so a bad one surfaces here as an exception and is answered
      // with the code "bad_params". Other exceptions pass through to App::invoke, which turns them
      // into an error.
      done(run(assistant->assistant(), p));
    } catch (const params::BadParams& bad) {
      done(common::Result<Json>::failure(bad.what(), "bad_params"));
    }
  });
}

// The page's number of scenes, brought within the bounds while it is still a double: a number
// outside int's range has no int value to clamp.
int sceneCount(const Json& params) {
  // A missing or non-numeric count isn't an error and gives the default.
  auto count = params.find("count");
  if (count == params.end() || !count->is_number()) return services::kDefaultSceneCount;
  // The cast drops the fraction after clamping, so 3.7 becomes 3 when the bounds allow it, and
  // 1e12 becomes the maximum.
  return static_cast<int>(std::clamp(count->get<double>(), static_cast<double>(services::kMinSceneCount),
                                     static_cast<double>(services::kMaxSceneCount)));
}

}  // namespace

// The dialog commands that open something answer with whether they did, and the others answer
// null.
void registerAssistantCommands(App& app, AppInitializer& initializer) {
  registerAssistantCommand(app, initializer, "ai.openGenerateDialog",
                           "Opens the scene generation dialog, or the sign-in dialog for an anonymous user; {opened}",
                           [](services::WritingAssistant& assistant, const Json&) {
                             // False tells the caller that the generation dialog didn't open,
                             // which for an anonymous user means the sign-in dialog took its
                             // place.
                             return Json{{"opened", assistant.openGenerateDialog()}};
                           });
  registerAssistantCommand(app, initializer, "ai.openRegenerateDialog",
                           "Opens the regeneration dialog for a scene ({sceneId}), or the sign-in dialog; {opened}",
                           [](services::WritingAssistant& assistant, const Json& p) {
                             return Json{{"opened", assistant.openRegenerateDialog(params::text(p, "sceneId"))}};
                           });
  registerAssistantCommand(app, initializer, "ai.closeDialog", "Closes the assistant's dialog",
                           [](services::WritingAssistant& assistant, const Json&) {
                             assistant.closeDialog();
                             return Json(nullptr);
                           });
  registerAssistantCommand(app, initializer, "ai.generateScenes",
                           "Generates {count} new scenes (1 to 10) with optional {instructions}, appended at the end",
                           [](services::WritingAssistant& assistant, const Json& p) {
                             // Missing instructions are passed as an empty string. The null answer
                             // carries no scenes: generated elements reach the document through
                             // the AI store's pending fields, which the assistant session watches.
                             assistant.generateScenes(sceneCount(p), params::textOrNone(p, "instructions").value_or(""));
                             return Json(nullptr);
                           });
  registerAssistantCommand(app, initializer, "ai.regenerateScene",
                           "Regenerates the dialog's scene in place with optional {instructions}",
                           [](services::WritingAssistant& assistant, const Json& p) {
                             // Takes no scene id, because the scene is the one the regeneration
                             // dialog was opened for. That dialog has to be opened first.
                             assistant.regenerateScene(params::textOrNone(p, "instructions").value_or(""));
                             return Json(nullptr);
                           });
}

}  // namespace penlore::workspace
