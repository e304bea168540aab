#include "workspace/editor_apply_command.h"

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/editor.h"
#include "editor/editor_protocol.h"
#include "workspace/app.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"
#include "workspace/worker_threads.h"

namespace penlore::workspace {

namespace {

// The threads converting pasted HTML, and the token that tells their posted results whether
// the command table (and the session it reaches) still exists. The token goes first, the threads
// are joined after.
struct PasteConversions {
  WorkerThreads threads;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

Json jsonText(const std::string& text) { return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end())); }

void answer(editor::Editor& editor, const Json& params, editor::PreparedPastes* prepared,
            const common::Completion<Json>& done) {
  auto patch = editor::applyEditorRequest(editor, params, {}, prepared);
  if (!patch) return done(common::Result<Json>(patch.error()));
  done(jsonText(*patch));
}

}  // namespace

void registerEditorApplyCommand(App& app, AppInitializer& initializer) {
  auto conversions = std::make_shared<PasteConversions>();
  app.registerCommand(
      "editor.apply", "Applies editing operations and answers with the patch",
      [&app, &initializer, conversions](const Json& params, common::Completion<Json> done) {
        ScriptSession* session = initializer.session();
        if (!session || !session->editor()) {
          return done(common::Result<Json>::failure("No script is open", "no_script"));
        }
        auto large = editor::largeHtmlPastes(params, kOffLoopPasteBytes);
        if (large.empty()) return answer(*session->editor(), params, nullptr, done);

        editor::Editor* target = session->editor();
        std::string scriptId = session->activeScriptId();
        std::weak_ptr<bool> alive = conversions->alive;
        common::Scheduler& scheduler = app.scheduler();
        conversions->threads.run([&scheduler, &initializer, alive, target, scriptId, params,
                                  large = std::move(large), done]() mutable {
          auto prepared = std::make_shared<editor::PreparedPastes>();
          for (auto& [index, html] : large) prepared->emplace(index, editor::convertPastedHtml(html));
          scheduler.post([&initializer, alive, target, scriptId, params = std::move(params), prepared, done] {
            if (alive.expired()) return;
            ScriptSession* now = initializer.session();
            // Another script opened meanwhile: the paste was meant for the editor that is gone.
            if (!now || now->editor() != target || now->activeScriptId() != scriptId) {
              return done(common::Result<Json>::failure("The script was closed before the paste was made"));
            }
            answer(*target, params, prepared.get(), done);
          });
        });
      });
}

}  // namespace penlore::workspace
