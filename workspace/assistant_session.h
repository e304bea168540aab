#pragma once
// The writing assistant inside the workspace: its store (mirrored as "AIStore"), the model call
// through the process's backend client under the connection's time limit, and the insertion of
// results into the script that is open when they arrive, one editor update each. After an
// insertion it sends "assistant.inserted" ({keys}) so the view can fade the new elements in;
// while a scene is regenerated the store's `regeneratingBlocks` names the blocks it covers.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>

#include "store/observable.h"

namespace penlore::services {
class AIStore;
class LlmProxyClient;
class WritingAssistant;
}  // namespace penlore::services

namespace penlore::workspace {

class App;
class AppInitializer;
class CloudServices;
class ScriptSession;

class AssistantSession {
 public:
  AssistantSession(App& app, AppInitializer& initializer, ScriptSession& session, CloudServices& cloud);
  ~AssistantSession();
  AssistantSession(const AssistantSession&) = delete;
  AssistantSession& operator=(const AssistantSession&) = delete;

  services::AIStore& store() { return *store_; }
  services::WritingAssistant& assistant() { return *assistant_; }
  nlohmann::json toJson(const store::Observable::Fields& fields) const;
  nlohmann::json toJson() const;

 private:
  void storeChanged(const store::Observable::Fields& fields);
  void insertPendingContent();
  void insertPendingRegeneration();
  void announceInserted(std::vector<std::uint64_t> keys);
  nlohmann::json regeneratingBlocks() const;

  App& app_;
  ScriptSession& session_;
  std::unique_ptr<services::AIStore> store_;
  std::unique_ptr<services::LlmProxyClient> llm_;
  std::unique_ptr<services::WritingAssistant> assistant_;
  store::Observable::ObserverId forward_ = 0;
  store::Observable::ObserverId inserter_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::workspace
