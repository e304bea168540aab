#pragma once
// The feedback dialog's state and its Send: the fields the writer fills in, the errors of the
// last attempt, and the road of one submission (checks, the trap field, the anti-spam token
// obtained from the challenge service, the post to the form-collection service). The challenge
// is solved off the main loop by `runOffLoop`, in slices whose progress comes back through the
// scheduler; closing the form gives up whatever is still running for it.

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/async.h"
#include "common/http.h"
#include "common/scheduler.h"
#include "services/antispam_challenge.h"
#include "services/feedback_config.h"
#include "services/feedback_submission.h"

namespace penlore::services {

// Hands a piece of CPU-heavy work to a thread off the main loop.
using RunOffLoop = std::function<void(std::function<void()> work)>;

// The version the anti-spam service's challenge request names.
inline constexpr const char* kAntiSpamClientVersion = "1.1.0";

struct FeedbackFormDeps {
  common::Scheduler& scheduler;
  common::HttpTransport& http;
  RunOffLoop runOffLoop;
  FeedbackConfig config;
};

class FeedbackForm {
 public:
  explicit FeedbackForm(FeedbackFormDeps deps);
  ~FeedbackForm();
  FeedbackForm(const FeedbackForm&) = delete;
  FeedbackForm& operator=(const FeedbackForm&) = delete;

  // Called after every change of the state (with nothing: read toJson()).
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  // A fresh form; what the record says about where it comes from, and the interface's host name
  // (empty when unknown). Opening and closing both reset the form and give up a running Send.
  void open(FeedbackOrigin origin, std::string hostname);
  void close();
  // "Send another" on the thank-you view.
  void sendAnother();

  void setType(FeedbackType type);
  // 0 to 5; anything else is refused (answers false).
  bool setRating(int rating);
  // Texts longer than their field's bound are cut to it.
  void setMessage(std::string message);
  void setEmail(std::string email);
  void setTrapField(std::string text);

  // The "Send feedback" button (or Enter in the e-mail field). Does nothing while busy.
  void send();

  const FeedbackFields& fields() const { return fields_; }
  const FeedbackErrors& errors() const { return errors_; }
  bool sent() const { return sent_; }
  bool sendFailed() const { return sendFailed_; }
  bool busy() const { return challengeBusy_ || formBusy_; }
  double progress() const { return progress_; }
  // Why the last Send failed (for the log); empty after a success.
  const std::string& lastFailure() const { return lastFailure_; }

  // Everything the dialog draws (`formGeneration` changes whenever a fresh form starts): the
  // fields, the catalogue keys of errors and placeholder, the flags, the challenge's progress and
  // the fields' bounds.
  nlohmann::json toJson() const;

 private:
  void reset();
  void changed();
  void obtainToken(std::uint64_t generation, std::function<void(common::Result<std::string>)> next);
  void solve(std::uint64_t generation, SundialChallenge challenge,
             std::function<void(common::Result<std::string>)> next);
  void reportSolution(const SundialChallenge& challenge, const std::string& solution);
  void postRecord(std::uint64_t generation, std::string record);
  void finish(std::uint64_t generation, common::Status outcome);
  bool current(std::uint64_t generation) const { return generation == generation_ && *alive_; }

  FeedbackFormDeps deps_;
  FeedbackOrigin origin_;
  std::string hostname_;
  FeedbackFields fields_;
  FeedbackErrors errors_;
  bool sent_ = false;
  bool sendFailed_ = false;
  bool challengeBusy_ = false;
  bool formBusy_ = false;
  double progress_ = 0;
  std::string lastFailure_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::function<void()> onChange_;
};

}  // namespace penlore::services
