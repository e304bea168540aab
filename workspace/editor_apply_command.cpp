#include "workspace/editor_apply_command.h"

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/editor.h"
#include "editor/editor_patch.h"
#include "editor/editor_protocol.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/comments.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"
#include "workspace/worker_threads.h"

namespace penlore::workspace {

namespace {

// The threads of large pastes (from kOffLoopPasteBytes of pasted HTML or text). Their results are posted back holding only a weak reference, so
// the command table (and the session it reaches) may go first; its end joins the threads.
struct PasteWork {
  WorkerThreads threads;
};

Json jsonText(const std::string& text) { return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end())); }

// The session's editor, when it is still the one a paste was meant for.
editor::Editor* sameEditor(AppInitializer& initializer, editor::Editor* target, const std::string& scriptId) {
  ScriptSession* now = initializer.session();
  return now && now->editor() == target && now->activeScriptId() == scriptId ? target : nullptr;
}

}  // namespace

void registerEditorApplyCommand(App& app, AppInitializer& initializer) {
  auto work = std::make_shared<PasteWork>();
  app.registerCommand(
      "editor.apply", "Applies editing operations and answers with the patch",
      [&app, &initializer, work](const Json& params, common::Completion<Json> done) {
        ScriptSession* session = initializer.session();
        if (!session || !session->editor()) {
          return done(common::Result<Json>::failure("No script is open", "no_script"));
        }
        if (editor::pastedBytes(params) < kOffLoopPasteBytes) {
          auto patch = editor::applyEditorRequest(*session->editor(), params,
                                                  editorActionContext(*session, currentCommentAuthor(initializer)));
          if (!patch) return done(common::Result<Json>(patch.error()));
          return done(jsonText(*patch));
        }

        // Off the loop: the HTML becomes blocks; on it: they (or the text) are pasted; off it
        // again: the patch of thousands of blocks is written.
        auto large = editor::largeHtmlPastes(params, 0);
        editor::Editor* target = session->editor();
        std::string scriptId = session->activeScriptId();
        std::weak_ptr<PasteWork> weak = work;
        common::Scheduler& scheduler = app.scheduler();
        work->threads.run([&scheduler, &initializer, weak, target, scriptId, params, large = std::move(large),
                           done]() mutable {
          auto prepared = std::make_shared<editor::PreparedPastes>();
          for (auto& [index, html] : large) prepared->emplace(index, editor::convertPastedHtml(html));
          scheduler.post([&scheduler, &initializer, weak, target, scriptId, params = std::move(params), prepared,
                          done] {
            auto self = weak.lock();
            if (!self) return;
            editor::Editor* editor = sameEditor(initializer, target, scriptId);
            // Another script opened meanwhile: the paste was meant for the editor that is gone.
            if (!editor) return done(common::Result<Json>::failure("The script was closed before the paste was made"));
            auto patch = editor::applyEditorRequestPatch(*editor, params, {}, prepared.get());
            if (!patch) return done(common::Result<Json>(patch.error()));
            // The patch holds the document's immutable blocks: it is written while the loop goes on.
            auto taken = std::make_shared<editor::EditorPatch>(std::move(patch.value()));
            self->threads.run([&scheduler, weak, taken, done] {
              auto answer = std::make_shared<Json>(jsonText(editor::writePatchJson(*taken)));
              scheduler.post([weak, answer, done] {
                if (weak.expired()) return;
                done(std::move(*answer));
              });
            });
          });
        });
      });
}

}  // namespace penlore::workspace
