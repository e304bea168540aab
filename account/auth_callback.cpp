/*
 * Turns the address of the page an e-mail link opens into one final outcome. The query and then
 * the fragment are split and decoded into a CallbackAddress, which start() takes. From there an
 * auth event, a session already held, the answer to setSession() and a timer all lead to settle(),
 * where the first one wins and the listener and timer are removed. The run number and the alive
 * token keep late answers from touching a newer run or a destroyed object. The client and the
 * scheduler must outlive the object, because its destructor still uses them.
 */
#include "account/auth_callback.h"

#include <utility>

#include "common/log.h"
#include "sync/backend_client.h"

namespace penlore::account {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded: "+" is a space, "%XX" a byte (a bad escape stays as it is).
std::string formDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      // Two hex digits must follow within the text: "%2F" gives 2 * 16 + 15 = 47, which is "/",
      // while "%2" at the end and "%zz" are copied unchanged.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Pairs are cut at "&" and "=" before decoding, so an encoded "%26" or "%3D" stays inside its
// value. Only the first "=" splits: "a=b=c" gives "a" and "b=c", and "a" alone gets an empty
// value.
template <typename Visit>
void forEachParam(const std::string& text, char lead, Visit visit) {
  std::size_t start = !text.empty() && text[0] == lead ? 1 : 0;
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t equals = pair.find('=');
      visit(formDecode(pair.substr(0, equals)),
            equals == std::string::npos ? std::string() : formDecode(pair.substr(equals + 1)));
    }
    // For the last pair `end` is the text's size, so `start` becomes size + 1 and the loop ends.
    start = end + 1;
  }
}

}  // namespace

CallbackAddress parseCallbackAddress(const std::string& query, const std::string& fragment) {
  std::optional<std::string> error, description, redirect, type, action, access, refresh;
  auto take = [&](const std::string& name, const std::string& value) {
    if (name == "error")
      error = value;
    else if (name == "error_description")
      description = value;
    else if (name == "redirect_to")
      redirect = value;
    else if (name == "type")
      type = value;
    else if (name == "action")
      action = value;
    else if (name == "access_token")
      access = value;
    else if (name == "refresh_token")
      refresh = value;
  };
  forEachParam(query, '?', take);
  forEachParam(fragment, '#', take);  // later, so the fragment wins
  CallbackAddress address;
  address.error = error;
  address.errorDescription = description;
  address.redirectTo = safeRedirectPath(redirect);
  address.recoveryMode = type == "recovery" || action == "recovery";
  // The tokens are kept only as a non-empty pair, because start() needs both to adopt a session.
  if (access && !access->empty() && refresh && !refresh->empty()) {
    address.accessToken = access;
    address.refreshToken = refresh;
  }
  return address;
}

std::string safeRedirectPath(const std::optional<std::string>& requested) {
  if (!requested || requested->empty() || (*requested)[0] != '/') return "/";
  if (requested->size() > 1 && ((*requested)[1] == '/' || (*requested)[1] == '\\')) return "/";
  // Reading bytes as unsigned keeps UTF-8 bytes from 0x80 up from turning negative and being taken
  // for control characters.
  for (unsigned char c : *requested) {
    if (c == '\\' || c < 0x20 || c == 0x7f) return "/";
  }
  return *requested;
}

const char* callbackStateName(CallbackState state) {
  switch (state) {
    case CallbackState::Loading:
      return "loading";
    case CallbackState::Success:
      return "success";
    case CallbackState::Recovery:
      return "recovery";
    case CallbackState::Error:
      return "error";
  }
  return "loading";
}

AuthCallback::AuthCallback(common::Scheduler& scheduler, sync::BackendClient* client)
    : scheduler_(scheduler), client_(client) {}

AuthCallback::~AuthCallback() {
  *alive_ = false;
  stopListening();
}

void AuthCallback::stopListening() {
  if (listener_ && client_) client_->removeAuthListener(*listener_);
  listener_.reset();
  // A timer id of 0 means that no timer is pending.
  if (timer_) scheduler_.cancel(timer_);
  timer_ = 0;
}

void AuthCallback::settle(CallbackOutcome outcome) {
  if (outcome_.state != CallbackState::Loading) return;  // only the first outcome counts
  stopListening();
  outcome_ = std::move(outcome);
  if (outcome_.state == CallbackState::Error)
    common::logError("[AuthCallback] Error: " + outcome_.error);
  // `done_` is emptied before the call, so a start() made from inside the callback keeps the new
  // one it stores.
  if (auto done = std::exchange(done_, nullptr)) done(outcome_);
}

void AuthCallback::start(const CallbackAddress& address, common::Completion<CallbackOutcome> done) {
  stopListening();
  const std::uint64_t run = ++run_;
  address_ = address;
  outcome_ = CallbackOutcome{};
  done_ = std::move(done);
  if (!client_ || !client_->configured()) {
    settle({CallbackState::Error, false, kCallbackNotConfigured});
    return;
  }
  const bool recovery = address.recoveryMode;
  const bool addressHadError = address.error.has_value();
  // A session now present: the reset form for a recovery link, else the address is confirmed.
  auto withSession = [this, recovery](bool alreadyConfirmed) {
    if (recovery)
      settle({CallbackState::Recovery, false, {}});
    else
      settle({CallbackState::Success, alreadyConfirmed, {}});
  };
  // Registered before setSession() is called, so that an event raised while the session is adopted
  // is heard.
  listener_ =
      client_->onAuthStateChange([this, withSession, addressHadError](
                                     sync::AuthEvent event, const sync::AuthSession* session) {
        if (event == sync::AuthEvent::PasswordRecovery) {
          settle({CallbackState::Recovery, false, {}});
        } else if ((event == sync::AuthEvent::SignedIn || event == sync::AuthEvent::UserUpdated) &&
                   session) {
          withSession(event == sync::AuthEvent::SignedIn && addressHadError);
        }
      });
  // The description is preferred to the error code; with neither, or when the chosen text is
  // empty, the general timeout text is shown.
  std::string timeoutText =
      address.errorDescription.value_or(address.error.value_or(kCallbackTimedOut));
  if (timeoutText.empty()) timeoutText = kCallbackTimedOut;
  std::weak_ptr<bool> alive = alive_;
  timer_ = scheduler_.after(kCallbackTimeoutMs, [this, alive, run, timeoutText] {
    if (alive.expired() || run != run_) return;
    // The timer has fired, so its id is cleared before settle() leads to stopListening(), which
    // would otherwise cancel it.
    timer_ = 0;
    settle({CallbackState::Error, false, timeoutText});
  });
  if (address.accessToken && address.refreshToken) {
    client_->setSession(*address.accessToken, *address.refreshToken,
                        recovery ? sync::AuthEvent::PasswordRecovery : sync::AuthEvent::SignedIn,
                        [this, alive, run, withSession](common::Result<sync::AuthSession> adopted) {
                          if (alive.expired() || run != run_) return;
                          if (!adopted.ok()) {
                            common::logWarning("[AuthCallback] The link's session was refused: " +
                                               adopted.errorMessage());
                          }
                          // A refused link still settles if the client holds a session; without
                          // one, the listener and the timer stay in charge. If an event has
                          // already settled this run, settle() ignores the call.
                          if (client_->session()) withSession(true);
                        });
    return;
  }
  if (client_->session()) withSession(true);
}

}  // namespace penlore::account
