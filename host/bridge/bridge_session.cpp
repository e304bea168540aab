/*
 * Connects one page to the App by turning message texts into command calls and results into reply
 * texts. An incoming message passes the size, parse, id, method and params checks in that order,
 * and the first failure sends an error and stops. A valid request goes to App::invoke, whose
 * completion builds the reply under the same id. App events take a separate path, from the
 * subscription made in the constructor straight to the send function.
 */
#include "host/bridge/bridge_session.h"

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/log.h"
#include "workspace/app.h"

namespace penlore::host {

namespace {

// The id is echoed as given when it is a number or a string; anything else answers as null.
std::string idTextOf(const common::Json& message) {
  // The result is JSON text, ready to be pasted into a reply. A string id keeps its quotes, so the
  // id "null" stays distinct from the bare null that marks a missing or unusable id, such as 7.5.
  if (!message.is_object()) return "null";
  auto found = message.find("id");
  if (found == message.end()) return "null";
  if (found->is_number_integer() || found->is_number_unsigned() || found->is_string()) {
    return common::dumpJson(*found);
  }
  return "null";
}

}  // namespace

BridgeSession::BridgeSession(workspace::App& app, Send send, BridgeLimits limits)
    : app_(app), send_(std::move(send)), limits_(limits), alive_(std::make_shared<bool>(true)) {
  // The callback holds a bare this, so the subscription must not outlive the session; the
  // destructor ends it.
  subscription_ = app_.subscribe([this](const std::string& event, const common::Json& data) {
    std::string text = "{\"event\":";
    common::appendJsonString(text, event);
    text += ",\"data\":";
    text += common::dumpJson(data);
    text += "}";
    send_(text);
  });
}

BridgeSession::~BridgeSession() {
  *alive_ = false;
  // The flag is cleared first because alive_ itself still exists until this body ends, and a
  // completion running meanwhile could still lock it.
  app_.unsubscribe(subscription_);
}

// idText goes in unescaped and must already be JSON, while message is escaped here. Errors
// returned by a command do not pass through here and are not counted as refused.
void BridgeSession::sendError(const std::string& idText, const std::string& message) {
  ++refused_;
  std::string text = "{\"id\":" + idText + ",\"error\":{\"message\":";
  common::appendJsonString(text, message);
  text += "}}";
  send_(text);
}

void BridgeSession::handleMessage(std::string_view text) {
  // Checked before parsing, so an oversized text costs no parse; its id is unknown at this point
  // and the reply carries null.
  if (text.size() > limits_.maxMessageBytes) {
    common::logWarning("[Bridge] Refused a message of " + std::to_string(text.size()) + " bytes");
    sendError("null", "Message too large");
    return;
  }
  auto parsed = common::parseJson(text, limits_.maxDepth);
  if (!parsed) {
    // The parser's message quotes the text, which may hold a password: only its size is logged.
    common::logWarning("[Bridge] Refused a malformed message of " + std::to_string(text.size()) + " bytes");
    sendError("null", "Malformed message: " + parsed.errorMessage());
    return;
  }
  const common::Json& message = parsed.value();
  const std::string idText = idTextOf(message);
  if (!message.is_object() || idText == "null") {
    sendError(idText, "Not a request: a message needs an id and a method");
    return;
  }
  auto method = message.find("method");
  if (method == message.end() || !method->is_string()) {
    sendError(idText, "Not a request: a message needs an id and a method");
    return;
  }
  // Missing and null params both reach the handler as an empty object.
  common::Json params = common::Json::object();
  if (auto found = message.find("params"); found != message.end() && !found->is_null()) {
    if (!found->is_object()) {
      sendError(idText, "params must be an object");
      return;
    }
    params = *found;
  }
  // The completion may run after the session is gone, so it captures a weak flag and copies of the
  // send function and id instead of this.
  std::weak_ptr<bool> alive = alive_;
  Send send = send_;
  app_.invoke(method->get<std::string>(), params,
              [alive, send, idText](common::Result<common::Json> result) {
                auto living = alive.lock();
                if (!living || !*living) return;
                std::string reply = "{\"id\":" + idText;
                if (result.ok()) {
                  reply += ",\"result\":" + common::dumpJson(result.value()) + "}";
                } else {
                  reply += ",\"error\":{\"message\":";
                  common::appendJsonString(reply, result.errorMessage());
                  // The key is left out when empty, so its presence tells the page that the error
                  // has one.
                  if (!result.error().key.empty()) {
                    reply += ",\"key\":";
                    common::appendJsonString(reply, result.error().key);
                  }
                  reply += "}}";
                }
                send(reply);
              });
}

}  // namespace penlore::host
