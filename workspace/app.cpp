/*
 * Runs method calls by name and passes events to listeners. invoke() finds the handler stored by
 * registerCommand() and wraps the caller's completion so that one answer gets through. emit()
 * works on a separate table, filled by subscribe(), and neither table has a lock of its own.
 */
#include "workspace/app.h"

#include <nlohmann/json.hpp>

#include "common/log.h"

namespace penlore::workspace {

App::App(std::unique_ptr<common::Scheduler> scheduler) : scheduler_(std::move(scheduler)) {}

App::~App() = default;

void App::registerCommand(std::string name, std::string summary, CommandHandler handler) {
  // name is copied into the entry first, because the next line moves it away as the map key.
  CommandEntry entry{name, std::move(summary), std::move(handler)};
  commands_[std::move(name)] = std::move(entry);
}

bool App::hasCommand(const std::string& name) const { return commands_.count(name) > 0; }

std::vector<std::string> App::commandNames() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : commands_) names.push_back(name);
  return names;
}

void App::invoke(const std::string& method, const Json& params, common::Completion<Json> done) {
  auto found = commands_.find(method);
  if (found == commands_.end()) {
    done(common::Result<Json>::failure("Unknown method: " + method, "unknown_method"));
    return;
  }
  // The handler must answer once; a handler that throws (or answers twice) cannot take the
  // session down with it.
  auto answered = std::make_shared<bool>(false);
  // The flag is shared because copies of once may live on in the handler; a throw after an answer
  // is logged but sends nothing more.
  auto once = [answered, done](common::Result<Json> result) {
    if (*answered) return;
    *answered = true;
    done(std::move(result));
  };
  try {
    found->second.handler(params, once);
  } catch (const std::exception& e) {
    common::logError("[App] " + method + " failed: " + e.what());
    once(common::Result<Json>::failure(e.what()));
  } catch (...) {
    common::logError("[App] " + method + " failed");
    once(common::Result<Json>::failure("Internal error"));
  }
}

App::SubscriptionId App::subscribe(EventListener listener) {
  const SubscriptionId id = nextSubscription_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void App::unsubscribe(SubscriptionId id) { listeners_.erase(id); }

void App::emit(const std::string& event, const Json& data) {
  // Ids are gathered first, so a listener may change the table during the loop. With 1, 2 and 3
  // listed, 2 is skipped if 1 removes it, and a new 4 waits for the next event.
  std::vector<SubscriptionId> ids;
  for (const auto& [id, listener] : listeners_) ids.push_back(id);
  for (SubscriptionId id : ids) {
    auto found = listeners_.find(id);
    if (found == listeners_.end()) continue;
    EventListener listener = found->second;  // a listener may unsubscribe itself
    listener(event, data);
  }
}

}  // namespace penlore::workspace
