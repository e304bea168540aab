/*
 * Connects the writing assistant to the open script. The assistant reads the document, scenes and
 * names through hooks that query the script session at call time, and leaves its results in the AI
 * store. A store observer notices pending results and posts a task that takes them out, edits the
 * document and announces the new block keys. A second observer forwards the store's changes to the
 * front end. Tasks may outlive the session, so each checks a weak pointer before touching it.
 */
#include "workspace/assistant_session.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "account/user_store.h"
#include "common/log.h"
#include "editor/editor.h"
#include "editor/scene_structure.h"
#include "services/ai_store.h"
#include "services/llm_proxy_client.h"
#include "services/scene_insertion.h"
#include "services/writing_assistant.h"
#include "store/script_store.h"
#include "workspace/app.h"
#include "workspace/cloud_services.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"
#include "workspace/store_events.h"

namespace penlore::workspace {

namespace {

// The scene list in its order (by number), as the sidebar shows it.
std::vector<editor::SceneEntry> sceneList(const store::ScriptStore& scripts) {
  // Sorts a copy, so the store's own order is untouched. The sort is stable, so scenes with equal
  // numbers keep their stored order and positions don't jump between calls.
  std::vector<editor::SceneEntry> scenes = scripts.scenes();
  std::stable_sort(scenes.begin(), scenes.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
  return scenes;
}

std::vector<std::string> names(const std::vector<editor::NamedEntity>& entities) {
  std::vector<std::string> out;
  for (const auto& entity : entities) out.push_back(entity.name);
  return out;
}

// The zero-based place of a scene in number order. Callers use it as an index among the document's
// scene headings, which holds only while the list and the document agree.
std::optional<std::size_t> scenePosition(const store::ScriptStore& scripts, const std::string& sceneId) {
  const auto scenes = sceneList(scripts);
  for (std::size_t i = 0; i < scenes.size(); ++i)
    if (scenes[i].id == sceneId) return i;
  return std::nullopt;
}

}  // namespace

AssistantSession::AssistantSession(App& app, AppInitializer& initializer, ScriptSession& session, CloudServices& cloud)
    : app_(app), session_(session) {
  store_ = std::make_unique<services::AIStore>(cloud.users());
  llm_ = std::make_unique<services::LlmProxyClient>(cloud.client(), &cloud.health());
  services::AssistantHooks hooks;
  // No open editor and an empty document both give no value, so the assistant has one case to
  // handle for "nothing to read".
  hooks.taggedDocument = [this]() -> std::optional<std::string> {
    editor::Editor* editor = session_.editor();
    if (!editor || editor->document().empty()) return std::nullopt;
    return services::documentToTaggedText(editor->document());
  };
  hooks.scenes = [this] {
    std::vector<services::SceneRef> refs;
    for (const auto& scene : sceneList(session_.scripts())) refs.push_back({scene.id, scene.title});
    return refs;
  };
  hooks.characters = [this] { return names(session_.scripts().characters()); };
  hooks.locations = [this] { return names(session_.scripts().locations()); };
  hooks.toast = [&initializer](const char* type, nlohmann::json title) {
    initializer.showToast(nlohmann::json{{"type", type}, {"title", std::move(title)}});
  };
  // The model function captures the raw pointer while llm_ keeps ownership, so the client must
  // live as long as the assistant that calls it.
  auto* llm = llm_.get();
  assistant_ = std::make_unique<services::WritingAssistant>(
      *store_,
      [llm](const std::vector<services::ChatMessage>& messages, const services::ModelOptions& options,
            common::Completion<services::ModelAnswer> done) { llm->callModel(messages, options, std::move(done)); },
      std::move(hooks));
  // Forwarding goes through this class's toJson, not the store's, so that change events carry the
  // derived regeneratingBlocks too.
  forward_ = forwardStore(app_, *store_, "AIStore", [this](const auto& fields) { return toJson(fields); });
  inserter_ = store_->observe([this](const auto& fields) { storeChanged(fields); });
}

AssistantSession::~AssistantSession() {
  *alive_ = false;
  // Both observers capture this, so they are removed before the members they use go away.
  store_->unobserve(forward_);
  store_->unobserve(inserter_);
}

nlohmann::json AssistantSession::toJson(const store::Observable::Fields& fields) const {
  nlohmann::json values = store_->toJson(fields);
  // The blocks are derived from the scene id and aren't a store field, so they are added only when
  // that id is among the requested fields.
  if (std::find(fields.begin(), fields.end(), "regeneratingSceneId") != fields.end())
    values["regeneratingBlocks"] = regeneratingBlocks();
  return values;
}

nlohmann::json AssistantSession::toJson() const {
  store::Observable::Fields fields = services::AIStore::allFields();
  return toJson(fields);
}

nlohmann::json AssistantSession::regeneratingBlocks() const {
  const auto& sceneId = store_->regeneratingSceneId();
  editor::Editor* editor = session_.editor();
  // Null means there is nothing to mark: no regeneration is running or no script is open.
  if (!sceneId || !editor) return nullptr;
  auto position = scenePosition(session_.scripts(), *sceneId);
  const editor::Document& doc = editor->document();
  const std::vector<std::size_t> headings = editor::sceneHeadingIndices(doc);
  // The scene list can be ahead of the document, so a position without a matching heading gives
  // null and not an index past the end.
  if (!position || *position >= headings.size()) return nullptr;
  const std::size_t first = headings[*position];
  // The scene ends where the next heading starts. With five headings, position 2 gives the key of
  // heading 3, while position 4 is the last and gives null, meaning up to the end of the document.
  nlohmann::json next = *position + 1 < headings.size() ? nlohmann::json(doc.block(headings[*position + 1]).key)
                                                         : nlohmann::json(nullptr);
  std::string title;
  for (const auto& scene : session_.scripts().scenes())
    if (scene.id == *sceneId) title = scene.title;
  return {{"headingKey", doc.block(first).key}, {"nextHeadingKey", next}, {"title", title}};
}

void AssistantSession::storeChanged(const store::Observable::Fields& fields) {
  auto has = [&fields](const char* name) { return std::find(fields.begin(), fields.end(), name) != fields.end(); };
  std::weak_ptr<bool> alive = alive_;
  // Inserted on the next turn of the loop, outside the store's notification.
  if (has("pendingContent") && store_->pendingContent()) {
    app_.scheduler().post([this, alive] {
      if (!alive.expired()) insertPendingContent();
    });
  }
  if (has("pendingRegeneration") && store_->pendingRegeneration()) {
    app_.scheduler().post([this, alive] {
      if (!alive.expired()) insertPendingRegeneration();
    });
  }
}

void AssistantSession::insertPendingContent() {
  // Two notifications can queue two tasks before either runs. The first takes the content and the
  // second finds none.
  if (!store_->pendingContent()) return;
  // Copied before the store is cleared, since clearing destroys the original. Clearing ahead of
  // the insertion also means that content is never inserted twice.
  const std::vector<services::GeneratedElement> elements = *store_->pendingContent();
  store_->setPendingContent(std::nullopt);
  editor::Editor* editor = session_.editor();
  if (!editor) {
    common::logWarning("[AIPlugin] No script is open; generated content dropped");
    return;
  }
  announceInserted(services::appendGeneratedElements(*editor, elements));
}

void AssistantSession::insertPendingRegeneration() {
  if (!store_->pendingRegeneration()) return;
  // Taken and cleared first, as for new content, so a regeneration whose scene has gone is dropped
  // with a warning and not tried again.
  const services::PendingRegeneration pending = *store_->pendingRegeneration();
  store_->setPendingRegeneration(std::nullopt);
  editor::Editor* editor = session_.editor();
  // The position is looked up now and not when the request was made, because scenes may have been
  // moved or deleted while the model was answering.
  auto position = scenePosition(session_.scripts(), pending.sceneId);
  if (!editor || !position) {
    common::logWarning("[AIPlugin] Scene not found for regeneration: " + pending.sceneId);
    return;
  }
  // No value means the replacement wasn't made, and then nothing is announced.
  auto keys = services::replaceSceneElements(*editor, *position, pending.elements);
  if (keys) announceInserted(std::move(*keys));
}

void AssistantSession::announceInserted(std::vector<std::uint64_t> keys) {
  // An insertion that produced no blocks sends no event.
  if (keys.empty()) return;
  // After the editor's patch, which the session sends on the next turn of the loop.
  std::weak_ptr<bool> alive = alive_;
  app_.scheduler().post([this, alive, keys = std::move(keys)] {
    if (!alive.expired()) app_.emit("assistant.inserted", nlohmann::json{{"keys", keys}});
  });
}

}  // namespace penlore::workspace
