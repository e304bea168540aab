#pragma once
// The transport-neutral side of the bridge: one session per connected page. Requests
// {"id":7,"method":"editor.apply","params":{...}} go to the App's command table and are answered
// with {"id":7,"result":...} or {"id":7,"error":{"message":"..."}}; the App's events go out as
// {"event":"store","data":{...}}. A message that is too large, too deeply nested, not JSON or
// not a request gets an error reply and ends nothing else. A result held as a binary value is
// JSON text the handler wrote already (an editor patch), and goes into the reply as it is. Transports (WebKit script messages,
// one WebSocket) only move the texts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

 private:
  void sendError(const std::string& idText, const std::string& message);

  workspace::App& app_;
  Send send_;
  BridgeLimits limits_;
  std::uint64_t subscription_ = 0;
  std::uint64_t refused_ = 0;
  std::shared_ptr<bool> alive_;
};

}  // namespace penlore::host
