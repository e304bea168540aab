/*
 * Wires the assistant to real stores and clients and replaces only what lies beyond the network. A
 * model call goes from the assistant through LlmProxyClient and BackendClient into
 * ScriptedFunctions, which records it and posts the next scripted response to the manual clock. A
 * test therefore queues its answers first, starts the action, and then runs the clock to let the
 * answer arrive. The script data the assistant asks for comes from plain members that a test fills
 * in.
 */
#pragma once
// One machine for the assistant's tests, on the manual clock: the real backend client, auth
// service and user store over the account tests' stand-in for the authentication service, with
// the backend's `llm-proxy` function answered from a script of responses (it stands in for the
// model provider). The assistant's toasts are recorded.

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>

#include "account/auth_service.h"
#include "account/tests/fake_auth_backend.h"
#include "account/user_store.h"
#include "common/key_value_store.h"
#include "services/ai_store.h"
#include "services/llm_proxy_client.h"
#include "services/writing_assistant.h"
#include "sync/backend_client.h"
#include "sync/connection_health.h"

namespace penlore::services::testing {

// Answers /functions/v1/ requests from `responses` (none left: no answer ever comes) and passes
// every other request to the authentication stand-in.
class ScriptedFunctions : public common::HttpTransport {
 public:
  // Both references are kept, so the scheduler and the other transport must outlive this object.
  ScriptedFunctions(common::Scheduler& scheduler, common::HttpTransport& rest) : scheduler_(scheduler), rest_(rest) {}
  void send(common::HttpRequest request, common::Completion<common::HttpResponse> done) override {
    if (request.url.find("/functions/v1/") == std::string::npos) return rest_.send(std::move(request), std::move(done));
    // Recorded before looking for a response, so a request that stays unanswered is counted too.
    calls.push_back(request);
    // The completion is dropped without being called, which lets a test bring a call to its time
    // limit.
    if (responses.empty()) return;
    common::HttpResponse response = responses.front();
    responses.pop_front();
    // Posted instead of called here, so the caller's send() returns first and the answer comes
    // when the clock runs, as with a real network. The response is captured by value because its
    // place in the queue is already gone.
    scheduler_.post([done, response] { done(response); });
  }
  void answer(int status, const std::string& body) { responses.push_back(common::HttpResponse{status, {}, body}); }
  void answerContent(const std::string& content) {
    // The JSON shape of a successful answer from the function; for failures or malformed bodies a
    // test uses answer() directly.
    answer(200, nlohmann::json{{"success", true}, {"content", content}}.dump());
  }
  // Needs at least one recorded call, since back() on an empty vector is undefined.
  nlohmann::json lastBody() const { return nlohmann::json::parse(calls.back().body); }

  std::deque<common::HttpResponse> responses;
  std::vector<common::HttpRequest> calls;

 private:
  common::Scheduler& scheduler_;
  common::HttpTransport& rest_;
};

struct Toast {
  std::string type;
  // A list of segments, each holding either a "key" or a "text"; toastTexts() flattens it.
  nlohmann::json title;
};

class AssistantFixture : public ::testing::Test {
 protected:
  AssistantFixture() {
    // Process id and test name together keep tests that run at the same time out of each other's
    // storage.
    dir_ = std::filesystem::temp_directory_path() /
           ("penlore-services-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so an earlier run that ended abruptly may have left a directory of
    // this name.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    storage_ = std::make_unique<common::KeyValueStore>(dir_ / "local-storage.json");
    client_ = std::make_unique<sync::BackendClient>(clock_, functions_, *storage_,
                                                    sync::BackendConfig{"http://backend.test", "sb_publishable_test"});
    // The probe captures the plain pointer; client_ is declared before health_ and is therefore
    // destroyed after it.
    auto* client = client_.get();
    health_ = std::make_unique<sync::ConnectionHealth>(
        clock_, true, [client](common::Completion<void> done) { client->probeAuthService(std::move(done)); });
    auth_ = std::make_unique<account::AuthService>(clock_, *storage_, client_.get(), *health_);
    users_ = std::make_unique<account::UserStore>(*auth_);
    store_ = std::make_unique<AIStore>(*users_);
    llm_ = std::make_unique<LlmProxyClient>(*client_, health_.get());
    AssistantHooks hooks;
    // The hooks read the fixture's members at the time of the call, so a test may change the
    // document or the names after construction.
    hooks.taggedDocument = [this] { return document; };
    hooks.scenes = [this] { return scenes; };
    hooks.characters = [this] { return characters; };
    hooks.locations = [this] { return locations; };
    hooks.toast = [this](const char* type, nlohmann::json title) { toasts.push_back({type, std::move(title)}); };
    assistant_ = std::make_unique<WritingAssistant>(
        *store_,
        [this](const std::vector<ChatMessage>& messages, const ModelOptions& options,
               common::Completion<ModelAnswer> done) { llm_->callModel(messages, options, std::move(done)); },
        std::move(hooks));
    users_->initializeUser();
    // Runs the work that initializing the user has queued, so a test body starts from a settled
    // state.
    clock_.runPending();
  }
  ~AssistantFixture() override {
    // The hooks refer to document, scenes and toasts, which are declared after assistant_ and
    // would be destroyed before it. Ending the assistant here means it never outlives them.
    assistant_.reset();
    std::filesystem::remove_all(dir_);
  }

  void signIn() {
    users_->registerUser("ada@example.com", "secret-pass", std::string("Ada"));
    clock_.runPending();
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(users_->isAuthenticated());
  }

  // The toasts' messages as one text each: keys as their key, texts as they are.
  std::vector<std::string> toastTexts() const {
    std::vector<std::string> out;
    for (const auto& toast : toasts) {
      std::string text = toast.type + ": ";
      // A toast of type "error" with one segment whose key is "ai.failed" reads "error:
      // <ai.failed>".
      for (const auto& segment : toast.title) text += segment.contains("key") ? "<" + segment["key"].get<std::string>() + ">" : segment["text"].get<std::string>();
      out.push_back(text);
    }
    return out;
  }

  // The order of the members from here to assistant_ matters: each is built from ones above it,
  // and destruction runs in reverse.
  common::ManualScheduler clock_;
  account::testing::FakeAuthBackend backend_{clock_};
  ScriptedFunctions functions_{clock_, backend_};
  std::filesystem::path dir_;
  std::unique_ptr<common::KeyValueStore> storage_;
  std::unique_ptr<sync::BackendClient> client_;
  std::unique_ptr<sync::ConnectionHealth> health_;
  std::unique_ptr<account::AuthService> auth_;
  std::unique_ptr<account::UserStore> users_;
  std::unique_ptr<AIStore> store_;
  std::unique_ptr<LlmProxyClient> llm_;
  std::unique_ptr<WritingAssistant> assistant_;

  std::optional<std::string> document;
  std::vector<SceneRef> scenes;
  std::vector<std::string> characters, locations;
  std::vector<Toast> toasts;
};

}  // namespace penlore::services::testing
