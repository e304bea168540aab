/*
 * Turns each text from a page into a call on the App and the outcome into a reply text.
 * handleMessage checks size, syntax, id, method and params in that order, then tries the transport
 * methods, then the hold, and last the App's command table. Events take a separate path, a
 * subscription that hold() drops and release() makes anew. Command replies may arrive after the
 * session is gone, so they depend on the shared alive_ flag and not on the session itself.
 */
#include "host/bridge/bridge_session.h"

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/log.h"
#include "workspace/app.h"

namespace penlore::host {

namespace {

// {"id":…,"error":{"message":…,"key":…,"code":…}}; the key (a catalogue path) and the code only
// when there is one.
std::string errorReply(const std::string& idText, const std::string& message, const std::string& key,
                       const std::string& code = {}) {
  // idText is JSON already (7, "x-1" with its quotes, or null), so it goes in unescaped; the other
  // parts are plain text and need quoting.
  std::string text = "{\"id\":" + idText + ",\"error\":{\"message\":";
  common::appendJsonString(text, message);
  if (!key.empty()) {
    text += ",\"key\":";
    common::appendJsonString(text, key);
  }
  if (!code.empty()) {
    text += ",\"code\":";
    common::appendJsonString(text, code);
  }
  return text + "}}";
}

}  // namespace

namespace {

// The id is echoed as given when it is a number or a string; anything else answers as null.
std::string idTextOf(const common::Json& message) {
  if (!message.is_object()) return "null";
  auto found = message.find("id");
  if (found == message.end()) return "null";
  // A fraction, boolean, array or object as id gives null here, which handleMessage then refuses.
  if (found->is_number_integer() || found->is_number_unsigned() || found->is_string()) {
    return common::dumpJson(*found);
  }
  return "null";
}

}  // namespace

BridgeSession::BridgeSession(workspace::App& app, Send send, BridgeLimits limits)
    : app_(app), send_(std::move(send)), limits_(limits), alive_(std::make_shared<bool>(true)) {
  subscribeToApp();
}

BridgeSession::~BridgeSession() {
  *alive_ = false;
  // A held session has subscription_ 0 and nothing left to drop.
  if (subscription_) app_.unsubscribe(subscription_);
}

void BridgeSession::subscribeToApp() {
  // The callback holds a bare this, so the subscription must end before the session does.
  subscription_ = app_.subscribe([this](const std::string& event, const common::Json& data) {
    std::string text = "{\"event\":";
    common::appendJsonString(text, event);
    text += ",\"data\":";
    text += common::dumpJson(data);
    text += "}";
    send_(text);
  });
}

void BridgeSession::addTransportMethod(std::string name, TransportMethod handler) {
  transportMethods_.emplace_back(std::move(name), std::move(handler));
}

void BridgeSession::hold(std::string message, std::string key) {
  heldMessage_ = std::move(message);
  heldKey_ = std::move(key);
  // A second hold replaces the refusal text above but must not unsubscribe again.
  if (held_) return;
  held_ = true;
  app_.unsubscribe(subscription_);
  subscription_ = 0;
}

void BridgeSession::release() {
  // Without this check a release of a session that is not held would subscribe twice and send each
  // event twice.
  if (!held_) return;
  held_ = false;
  subscribeToApp();
}

void BridgeSession::sendError(const std::string& idText, const std::string& message, const std::string& key) {
  // Counts refusals made in this class; a command that fails in the App is answered without
  // passing here.
  ++refused_;
  send_(errorReply(idText, message, key));
}

void BridgeSession::handleMessage(std::string_view text) {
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
  // A string id "null" keeps its quotes in idText, so it is not mistaken for a missing id.
  if (!message.is_object() || idText == "null") {
    sendError(idText, "Not a request: a message needs an id and a method");
    return;
  }
  auto method = message.find("method");
  if (method == message.end() || !method->is_string()) {
    sendError(idText, "Not a request: a message needs an id and a method");
    return;
  }
  common::Json params = common::Json::object();
  if (auto found = message.find("params"); found != message.end() && !found->is_null()) {
    if (!found->is_object()) {
      sendError(idText, "params must be an object");
      return;
    }
    params = *found;
  }
  const std::string& name = method->get_ref<const std::string&>();
  for (const auto& [transportName, handler] : transportMethods_) {
    // Looked up before the hold is checked, so a held page can still ask to take over.
    if (transportName == name) {
      send_("{\"id\":" + idText + ",\"result\":" + common::dumpJson(handler(params)) + "}");
      return;
    }
  }
  if (held_) {
    sendError(idText, heldMessage_, heldKey_);
    return;
  }
  // The completion gets copies and a weak flag, not this, because it may run after the destructor.
  // A false flag covers one that runs while the destructor is still at work.
  std::weak_ptr<bool> alive = alive_;
  Send send = send_;
  app_.invoke(name, params,
              [alive, send, idText](common::Result<common::Json> result) {
                auto living = alive.lock();
                if (!living || !*living) return;
                std::string reply = "{\"id\":" + idText;
                if (result.ok() && result.value().is_binary()) {
                  // JSON text the handler wrote itself: sent as it is.
                  const auto& text = result.value().get_binary();
                  // The bytes are not parsed here, so the handler must supply one complete JSON
                  // value.
                  reply += ",\"result\":";
                  reply.append(text.begin(), text.end());
                  reply += "}";
                } else if (result.ok()) {
                  reply += ",\"result\":" + common::dumpJson(result.value()) + "}";
                } else {
                  reply = errorReply(idText, result.errorMessage(), result.error().key, result.error().code);
                }
                send(reply);
              });
}

}  // namespace penlore::host
