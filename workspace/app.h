#pragma once
// The App: the one object both hosts talk to. It owns the scheduler and holds the command table
// (the only methods the interface can call; registered in workspace/commands.cpp) and the event
// bus (store changes, editor patches, toasts going out to the front end). Hosts and the bridge
// see only invoke() and subscribe(); everything else is C++ behind it.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/async.h"
#include "common/scheduler.h"

namespace penlore::workspace {

using Json = nlohmann::json;

// A command handler calls done exactly once, on the scheduler's thread.
using CommandHandler = std::function<void(const Json& params, common::Completion<Json> done)>;
using EventListener = std::function<void(const std::string& event, const Json& data)>;

struct CommandEntry {
  std::string name;     // "editor.apply"
  std::string summary;  // one line for listings
  CommandHandler handler;
};

class App {
 public:
  explicit App(std::unique_ptr<common::Scheduler> scheduler);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  common::Scheduler& scheduler() { return *scheduler_; }

  // Registers a method; a second registration under the same name replaces the first.
  void registerCommand(std::string name, std::string summary, CommandHandler handler);
  bool hasCommand(const std::string& name) const;
  std::vector<std::string> commandNames() const;  // sorted

  // Runs a registered method. An unknown method, or a handler that throws, completes with an
  // error instead; done is called exactly once.
  void invoke(const std::string& method, const Json& params, common::Completion<Json> done);

  // Event bus. Listeners are called in subscription order; a listener may unsubscribe itself.
  using SubscriptionId = std::uint64_t;
  SubscriptionId subscribe(EventListener listener);
  void unsubscribe(SubscriptionId id);
  void emit(const std::string& event, const Json& data);

 private:
  std::unique_ptr<common::Scheduler> scheduler_;
  std::map<std::string, CommandEntry> commands_;
  std::map<SubscriptionId, EventListener> listeners_;
  SubscriptionId nextSubscription_ = 1;
};

}  // namespace penlore::workspace
