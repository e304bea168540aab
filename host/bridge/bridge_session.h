#pragma once
// The transport-neutral side of the bridge: one session per connected page. Requests
// {"id":7,"method":"editor.apply","params":{...}} go to the App's command table and are answered
// with {"id":7,"result":...} or {"id":7,"error":{"message":"..."}}; the App's events go out as
// {"event":"store","data":{...}}. A message that is too large, too deeply nested, not JSON or
// not a request gets an error reply and ends nothing else. A result held as a binary value is
// JSON text the handler wrote already (an editor patch), and goes into the reply as it is. Transports (WebKit script messages,
// one WebSocket) only move the texts.
//
// A transport may answer a few methods itself (web mode's "bridge.takeOver") and may hold a
// session: a held session forwards no events and answers every other request with the
// refusal it was held with, so a page that is not the one editing can change nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"

namespace penlore::workspace {
class App;
}

namespace penlore::host {

struct BridgeLimits {
  std::size_t maxMessageBytes = 16 * 1024 * 1024;  // a whole pasted script fits
  std::size_t maxDepth = 64;                       // params are shallow; documents ~6 levels
};

class BridgeSession {
 public:
  using Send = std::function<void(const std::string& text)>;

  BridgeSession(workspace::App& app, Send send, BridgeLimits limits = {});
  ~BridgeSession();
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  // One incoming message. Replies may come later (the handler's completion); after the session
  // is destroyed they are dropped.
  void handleMessage(std::string_view text);

  std::uint64_t messagesRefused() const { return refused_; }

  // A method answered here, before the App's table, whether the session is held or not.
  using TransportMethod = std::function<common::Json(const common::Json& params)>;
  void addTransportMethod(std::string name, TransportMethod handler);

  // Holds the session: requests are refused with `message` and the catalogue `key`, events stop.
  void hold(std::string message, std::string key);
  void release();
  bool held() const { return held_; }

 private:
  void sendError(const std::string& idText, const std::string& message, const std::string& key = {});
  void subscribeToApp();

  workspace::App& app_;
  Send send_;
  BridgeLimits limits_;
  std::uint64_t subscription_ = 0;
  std::uint64_t refused_ = 0;
  std::shared_ptr<bool> alive_;
  std::vector<std::pair<std::string, TransportMethod>> transportMethods_;
  bool held_ = false;
  std::string heldMessage_;
  std::string heldKey_;
};

}  // namespace penlore::host
