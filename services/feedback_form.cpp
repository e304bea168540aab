#include "services/feedback_form.h"

#include <nlohmann/json.hpp>

#include "common/json.h"
#include "common/log.h"
#include "common/utf8.h"

namespace penlore::services {

namespace {

std::string cutToUtf16(std::string text, std::size_t limit) {
  if (common::utf16Length(text) <= limit) return text;
  return text.substr(0, common::utf8OffsetOfUtf16(text, limit));
}

const char* placeholderKey(FeedbackType type) {
  switch (type) {
    case FeedbackType::Bug:
      return "feedback.messagePlaceholderBug";
    case FeedbackType::Rating:
      return "feedback.messagePlaceholderRating";
    case FeedbackType::Suggestion:
      break;
  }
  return "feedback.messagePlaceholderSuggestion";
}

}  // namespace

FeedbackForm::FeedbackForm(FeedbackFormDeps deps) : deps_(std::move(deps)) {}

FeedbackForm::~FeedbackForm() {
  *alive_ = false;
  cancelled_->store(true);
}

void FeedbackForm::reset() {
  ++generation_;
  cancelled_->store(true);
  cancelled_ = std::make_shared<std::atomic<bool>>(false);
  fields_ = FeedbackFields{};
  errors_ = FeedbackErrors{};
  sent_ = sendFailed_ = challengeBusy_ = formBusy_ = false;
  progress_ = 0;
}

void FeedbackForm::changed() {
  if (onChange_) onChange_();
}

void FeedbackForm::open(FeedbackOrigin origin, std::string hostname) {
  origin_ = std::move(origin);
  hostname_ = std::move(hostname);
  reset();
  changed();
}

void FeedbackForm::close() {
  reset();
  changed();
}

void FeedbackForm::sendAnother() {
  reset();
  changed();
}

void FeedbackForm::setType(FeedbackType type) {
  if (fields_.type == type) return;
  fields_.type = type;
  changed();
}

bool FeedbackForm::setRating(int rating) {
  if (rating < 0 || rating > kMaxRating) return false;
  if (fields_.rating != rating) {
    fields_.rating = rating;
    changed();
  }
  return true;
}

void FeedbackForm::setMessage(std::string message) {
  fields_.message = cutToUtf16(std::move(message), kMaxMessageLength);
  changed();
}

void FeedbackForm::setEmail(std::string email) {
  fields_.email = cutToUtf16(std::move(email), kMaxEmailLength);
  changed();
}

void FeedbackForm::setTrapField(std::string text) {
  fields_.trap = std::move(text);
  changed();
}

void FeedbackForm::send() {
  // Without a form there is nowhere to send to: the dialog shows the not-configured notice.
  if (busy() || !deps_.config.formConfigured()) return;
  errors_ = validateFeedback(fields_);
  if (errors_.any()) return changed();
  sendFailed_ = false;
  if (!fields_.trap.empty()) {
    // Only robots fill the trap field: they are thanked and nothing is sent.
    sent_ = true;
    return changed();
  }
  challengeBusy_ = true;
  progress_ = 0;
  changed();
  const std::uint64_t generation = generation_;
  auto post = [this, generation](std::optional<std::string> token) {
    postRecord(generation, submissionRecordJson(fields_, origin_, deps_.scheduler.now(), token));
  };
  if (!deps_.config.antiSpamConfigured()) return post(std::nullopt);
  obtainToken(generation, [this, generation, post](common::Result<std::string> token) {
    if (!current(generation)) return;
    if (!token) return finish(generation, common::Status::failure(token.errorMessage()));
    post(std::move(token).value());
  });
}

void FeedbackForm::obtainToken(std::uint64_t generation,
                               std::function<void(common::Result<std::string>)> next) {
  nlohmann::ordered_json body = {{"publicKey", deps_.config.antiSpamKey}};
  if (!hostname_.empty()) body["hostname"] = hostname_;
  body["version"] = kAntiSpamClientVersion;
  common::HttpRequest request;
  request.method = "POST";
  request.url = deps_.config.antiSpamUrl + "/challenge";
  request.headers = {{"Accept", "application/json"}};
  request.contentType = "text/plain";
  request.body = body.dump();
  std::weak_ptr<bool> alive = alive_;
  deps_.http.send(std::move(request), [this, alive, generation, next = std::move(next)](
                                          common::Result<common::HttpResponse> answer) mutable {
    if (alive.expired() || !current(generation)) return;
    if (!answer)
      return next(common::Result<std::string>::failure("Anti-spam service unreachable: " +
                                                       answer.errorMessage()));
    if (!answer->successful())
      return next(common::Result<std::string>::failure("Anti-spam service answered " +
                                                       std::to_string(answer->status) + ": " +
                                                       answer->body.substr(0, 200)));
    auto challenge = parseSundialChallenge(answer->body);
    if (!challenge) return next(common::Result<std::string>::failure(challenge.errorMessage()));
    solve(generation, std::move(challenge).value(), std::move(next));
  });
}

void FeedbackForm::solve(std::uint64_t generation, SundialChallenge challenge,
                         std::function<void(common::Result<std::string>)> next) {
  auto cancelled = cancelled_;
  std::weak_ptr<bool> alive = alive_;
  common::Scheduler& scheduler = deps_.scheduler;
  auto shared = std::make_shared<SundialChallenge>(std::move(challenge));
  auto work = [this, &scheduler, alive, cancelled, generation, shared,
               next = std::move(next)]() mutable {
    auto solution =
        solveSundial(*shared, [&scheduler, alive, cancelled, this, generation](double done) {
          if (cancelled->load()) return false;
          scheduler.post([this, alive, generation, done] {
            if (alive.expired() || !current(generation)) return;
            progress_ = done;
            changed();
          });
          return true;
        });
    scheduler.post([this, alive, generation, shared, solution = std::move(solution),
                    next = std::move(next)]() mutable {
      if (alive.expired() || !current(generation)) return;
      if (!solution) return next(common::Result<std::string>::failure(solution.errorMessage()));
      reportSolution(*shared, solution.value());
      next(antiSpamToken(*shared, solution.value()));
    });
  };
  if (deps_.runOffLoop)
    deps_.runOffLoop(std::move(work));
  else
    work();
}

void FeedbackForm::reportSolution(const SundialChallenge& challenge, const std::string& solution) {
  // Never waited for; its failure is of no consequence to the form.
  common::HttpRequest request;
  request.method = "POST";
  request.url = deps_.config.antiSpamUrl + "/session";
  request.headers = {{"Accept", "application/json"}};
  request.contentType = "text/plain";
  request.body = sundialSolutionJson(challenge, solution);
  deps_.http.send(std::move(request), [](common::Result<common::HttpResponse>) {});
}

void FeedbackForm::postRecord(std::uint64_t generation, std::string record) {
  formBusy_ = true;
  changed();
  common::HttpRequest request;
  request.method = "POST";
  request.url = deps_.config.formUrl + "/" + common::urlEncode(deps_.config.formId);
  request.headers = {{"Accept", "application/json"}};
  request.contentType = "application/json";
  request.body = std::move(record);
  std::weak_ptr<bool> alive = alive_;
  deps_.http.send(std::move(request), [this, alive,
                                       generation](common::Result<common::HttpResponse> answer) {
    if (alive.expired() || !current(generation)) return;
    if (!answer)
      return finish(generation,
                    common::Status::failure("Form service unreachable: " + answer.errorMessage()));
    if (!answer->successful()) {
      // The error carries the status and the body (as JSON when it parses).
      auto body = common::parseJson(answer->body);
      std::string shown = body ? common::dumpJson(*body) : answer->body;
      return finish(generation, common::Status::failure("Form service answered " +
                                                        std::to_string(answer->status) + ": " +
                                                        shown.substr(0, 500)));
    }
    finish(generation, common::Status::success());
  });
}

void FeedbackForm::finish(std::uint64_t generation, common::Status outcome) {
  if (!current(generation)) return;
  if (outcome) {
    sent_ = true;
    lastFailure_.clear();
  } else {
    sendFailed_ = true;
    lastFailure_ = outcome.errorMessage();
    common::logWarning("[Feedback] Sending failed: " + lastFailure_);
  }
  challengeBusy_ = formBusy_ = false;
  changed();
}

nlohmann::json FeedbackForm::toJson() const {
  nlohmann::json errors = nlohmann::json::object();
  if (!errors_.message.empty()) errors["message"] = errors_.message;
  if (!errors_.rating.empty()) errors["rating"] = errors_.rating;
  if (!errors_.email.empty()) errors["email"] = errors_.email;
  return nlohmann::json{
      {"configured", deps_.config.formConfigured()},
      {"formGeneration", generation_},
      {"formIdSetting", kFeedbackFormIdSetting},
      {"type", feedbackTypeValue(fields_.type)},
      {"types", {"suggestion", "bug", "rating"}},
      {"message", fields_.message},
      {"messagePlaceholder", placeholderKey(fields_.type)},
      {"rating", fields_.rating},
      {"maxRating", kMaxRating},
      {"showRating", fields_.type == FeedbackType::Rating},
      {"email", fields_.email},
      {"errors", errors},
      {"sendFailed", sendFailed_},
      {"sent", sent_},
      {"challengeBusy", challengeBusy_},
      {"formBusy", formBusy_},
      {"busy", busy()},
      {"progress", progress_},
      {"maxMessageLength", kMaxMessageLength},
      {"maxEmailLength", kMaxEmailLength},
  };
}

}  // namespace penlore::services
