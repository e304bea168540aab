#pragma once
// The page that e-mail links open ("/auth/callback"): reads its address (the query and the
// fragment the authentication service leaves there), adopts the session a link carries, and
// settles once on one of three outcomes — success (the address is confirmed and the user signed
// in), recovery (a password-reset link: the new-password form follows) or error (5000 ms without
// either) — with the path to go to afterwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/async.h"
#include "common/scheduler.h"

namespace penlore::sync {
class BackendClient;
}

namespace penlore::account {

inline constexpr common::Millis kCallbackTimeoutMs = 5000;
inline constexpr const char* kCallbackNotConfigured = "Supabase is not configured.";
inline constexpr const char* kCallbackTimedOut =
    "Confirmation timed out. The link may be invalid or expired.";

// What the page's address says.
struct CallbackAddress {
  std::optional<std::string> error;
  std::optional<std::string> errorDescription;
  std::string redirectTo = "/";
  bool recoveryMode = false;  // `type` or `action` is "recovery"
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
};

// Reads the address's query (with or without "?") and fragment (with or without "#"), both
// form-encoded; a name in both is taken from the fragment, where the service puts its answer.
CallbackAddress parseCallbackAddress(const std::string& query, const std::string& fragment);

// The path to go to afterwards: `requested` when it is a path on this origin — it begins with one
// "/" and holds no backslash and no control character (browsers read "/\x" and "/<tab>/x" as
// "//x", another host) — else "/".
std::string safeRedirectPath(const std::optional<std::string>& requested);

enum class CallbackState { Loading, Success, Recovery, Error };
// "loading", "success", "recovery", "error".
const char* callbackStateName(CallbackState state);

struct CallbackOutcome {
  CallbackState state = CallbackState::Loading;
  bool alreadyConfirmed = false;  // success: the account was confirmed before this link
  std::string error;              // error: the text to show (empty: the general text)
};

class AuthCallback {
 public:
  // `client` may be null (no backend).
  AuthCallback(common::Scheduler& scheduler, sync::BackendClient* client);
  ~AuthCallback();
  AuthCallback(const AuthCallback&) = delete;
  AuthCallback& operator=(const AuthCallback&) = delete;

  // Starts over for a page showing `address`; `done` hears the first outcome only (an earlier
  // page's outcome, still pending, is dropped).
  void start(const CallbackAddress& address, common::Completion<CallbackOutcome> done);

  const CallbackAddress& address() const { return address_; }
  // The outcome so far (Loading until one is reached).
  const CallbackOutcome& outcome() const { return outcome_; }

 private:
  void settle(CallbackOutcome outcome);
  void stopListening();

  common::Scheduler& scheduler_;
  sync::BackendClient* client_;
  CallbackAddress address_;
  CallbackOutcome outcome_;
  common::Completion<CallbackOutcome> done_;
  std::optional<std::uint64_t> listener_;
  common::TimerId timer_ = 0;
  std::uint64_t run_ = 0;  // which start() an answer belongs to
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::account
