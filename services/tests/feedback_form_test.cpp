// One Send from the form's point of view: the checks, the trap field, the anti-spam road and
// the post, against a scripted transport standing in for the two outside services.
#include "services/feedback_form.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>

namespace penlore::services {
namespace {

struct Sent {
  common::HttpRequest request;
  common::Completion<common::HttpResponse> done;
};

// Holds each request open until the test answers it, so a test can look at the form while it is
// still waiting. Answers go out in the order of sending, and answered requests are kept for
// inspection.
class ScriptedTransport final : public common::HttpTransport {
 public:
  void send(common::HttpRequest request, common::Completion<common::HttpResponse> done) override {
    sent.push_back({std::move(request), std::move(done)});
  }
  // Answers the oldest request still open.
  void answer(int status, std::string body) {
    ASSERT_FALSE(sent.empty());
    // Taken off the queue before its completion runs, because the completion may send again; what
    // then remains in sent is only what is still open.
    Sent next = std::move(sent.front());
    sent.pop_front();
    answered.push_back(next.request);
    next.done(common::HttpResponse{status, {}, std::move(body)});
  }
  void fail() {
    Sent next = std::move(sent.front());
    sent.pop_front();
    answered.push_back(next.request);
    // A failure without any HTTP response, unlike answer(), where even an error status arrives as
    // a response.
    next.done(common::Result<common::HttpResponse>::failure("Connection refused", common::kHttpNetworkCode));
  }
  std::deque<Sent> sent;
  std::vector<common::HttpRequest> answered;
};

// N = 3233: solved by hand in antispam_challenge_test.cpp.
const std::string kChallenge = R"({"payload":{"algo":"sundial","nonce":"abc","modulus":"DKE=","squarings":3}})";

FeedbackConfig configured(bool antiSpam) {
  // The identifier contains a space and a slash on purpose, so that the post's address shows
  // whether it was escaped. The last two fields are the anti-spam address and key; left empty, the
  // form posts without a challenge.
  FeedbackConfig config{"http://forms.test/f", "abc de/fg", "", ""};
  if (antiSpam) {
    config.antiSpamUrl = "http://spam.test/api";
    config.antiSpamKey = "pk_0b7a37f4-95a4-4d43-9b3a-3a4de2a8d2a1";
  }
  return config;
}

class FeedbackFormTest : public ::testing::Test {
 protected:
  void make(FeedbackConfig config) {
    // Work meant for another thread is only queued here. The test decides when it runs, which
    // makes the moment between challenge and solution observable.
    form = std::make_unique<FeedbackForm>(FeedbackFormDeps{scheduler, http, [this](std::function<void()> work) {
                                                             offLoop.push_back(std::move(work));
                                                           },
                                                           std::move(config)});
    form->setOnChange([this] { ++changes; });
    form->open(FeedbackOrigin{"1.0.9", false, "", "Mozilla/5.0 (X11; Linux x86_64)", "fr"}, "127.0.0.1");
  }
  // Checks for emptiness on every round instead of walking the queue, since a work item may add
  // another. The scheduler runs last to deliver what the work has posted to it.
  void runOffLoop() {
    while (!offLoop.empty()) {
      auto work = std::move(offLoop.front());
      offLoop.pop_front();
      work();
    }
    scheduler.runPending();
  }
  common::ManualScheduler scheduler;
  ScriptedTransport http;
  std::deque<std::function<void()>> offLoop;
  std::unique_ptr<FeedbackForm> form;
  int changes = 0;
};

TEST_F(FeedbackFormTest, InvalidFormSendsNothingAndShowsTheErrors) {
  make(configured(true));
  form->setMessage("too short");
  form->setEmail("nope");
  form->send();
  EXPECT_TRUE(http.sent.empty());
  auto state = form->toJson();
  // The errors are keys of texts, not the texts themselves.
  EXPECT_EQ(state["errors"], (nlohmann::json{{"message", "feedback.messageRequired"}, {"email", "feedback.emailInvalid"}}));
  EXPECT_FALSE(state["busy"].get<bool>());
  // The next attempt shows only its own errors.
  form->setMessage("long enough now");
  // The email is optional: empty passes where "nope" was refused.
  form->setEmail("");
  form->send();
  EXPECT_TRUE(form->errors().message.empty());
  EXPECT_TRUE(form->errors().email.empty());
}

TEST_F(FeedbackFormTest, FilledTrapFieldThanksWithoutAnyRequest) {
  make(configured(true));
  form->setMessage("I am certainly a person");
  form->setTrapField("http://spam.example");
  form->send();
  // The form looks as if it had been sent, while neither a request nor a piece of solving work
  // exists.
  EXPECT_TRUE(form->sent());
  EXPECT_TRUE(http.sent.empty());
  EXPECT_TRUE(offLoop.empty());
}

TEST_F(FeedbackFormTest, SendsWithASolvedTokenAndReportsTheSolution) {
  make(configured(true));
  form->setType(FeedbackType::Rating);
  // No message is set: for this type the rating is enough to pass the checks.
  ASSERT_TRUE(form->setRating(4));
  form->send();
  ASSERT_EQ(http.sent.size(), 1u);
  const auto& challengeRequest = http.sent.front().request;
  EXPECT_EQ(challengeRequest.url, "http://spam.test/api/challenge");
  EXPECT_EQ(challengeRequest.contentType, "text/plain");
  // Compared as text, so the order of the keys counts as well.
  EXPECT_EQ(challengeRequest.body,
            R"({"publicKey":"pk_0b7a37f4-95a4-4d43-9b3a-3a4de2a8d2a1","hostname":"127.0.0.1","version":"1.1.0"})");
  EXPECT_TRUE(form->busy());
  form->send();  // a second press while busy does nothing
  EXPECT_EQ(http.sent.size(), 1u);

  http.answer(200, kChallenge);
  // The answered challenge alone triggers no request; the post has to wait for the token.
  EXPECT_TRUE(http.sent.empty());
  ASSERT_EQ(offLoop.size(), 1u);  // the squarings wait for their thread
  runOffLoop();
  EXPECT_EQ(form->progress(), 1.0);

  // The solution report and the form post both went out; the report is never waited for.
  ASSERT_EQ(http.sent.size(), 2u);
  EXPECT_EQ(http.sent[0].request.url, "http://spam.test/api/session");
  // The challenge goes back exactly as it came, followed by the worked answer for N = 3233.
  const std::string solutionJson = "{\"challenge\":" + kChallenge + ",\"solutions\":[\"CEQ=\"]}";
  EXPECT_EQ(http.sent[0].request.body, solutionJson);
  const auto& post = http.sent[1].request;
  // The space becomes %20 and the slash %2F, so the identifier stays one path segment.
  EXPECT_EQ(post.url, "http://forms.test/f/abc%20de%2Ffg");
  EXPECT_EQ(post.contentType, "application/json");
  auto record = nlohmann::json::parse(post.body);
  EXPECT_EQ(record["rating"], "4/5");
  EXPECT_EQ(record["locale"], "fr");
  // The token is the Base64 form of the same JSON that the report carries as plain text.
  EXPECT_EQ(record["_botpoison"], antiSpamToken(*parseSundialChallenge(kChallenge), "CEQ="));
  // The solution is ready, but the form stays busy until its own post is answered.
  EXPECT_TRUE(form->busy());

  // answer() serves the oldest request, so the report has to leave the queue for the next answer
  // to reach the post.
  http.sent.pop_front();  // the report stays unanswered
  http.answer(200, R"({"ok":true})");
  EXPECT_TRUE(form->sent());
  EXPECT_FALSE(form->busy());
  EXPECT_FALSE(form->sendFailed());
}

TEST_F(FeedbackFormTest, WithoutSiteKeyTheRecordHasNoToken) {
  make(configured(false));
  form->setMessage("Please add a dark theme");
  form->send();
  ASSERT_EQ(http.sent.size(), 1u);
  auto record = nlohmann::json::parse(http.sent.front().request.body);
  EXPECT_FALSE(record.contains("_botpoison"));
  // Missing values are treated differently: the rating is left out of the record, while an empty
  // email is replaced by a fixed text.
  EXPECT_FALSE(record.contains("rating"));
  EXPECT_EQ(record["email"], "not provided");
  // 201 counts as success just as 200 does in the test above.
  http.answer(201, "{}");
  EXPECT_TRUE(form->sent());
}

TEST_F(FeedbackFormTest, FailuresShowTheAlertAndKeepTheForm) {
  struct Case {
    const char* name;
    std::function<void(ScriptedTransport&)> challengeAnswer;
    // False when the send ends at the challenge, true when the token is solved and the form's own
    // answer is what fails.
    bool reachesForm;
  } cases[] = {
      {"another algorithm",
       [](ScriptedTransport& h) { h.answer(200, R"({"payload":{"algo":"x","nonce":"a","modulus":"DKE=","squarings":1}})"); },
       false},
      {"challenge refused", [](ScriptedTransport& h) { h.answer(403, R"({"error":"bad key"})"); }, false},
      {"service unreachable", [](ScriptedTransport& h) { h.fail(); }, false},
      {"form answers 422", [](ScriptedTransport& h) { h.answer(200, kChallenge); }, true},
  };
  for (const auto& c : cases) {
    // The last step of each round leaves a new challenge request open. Without clearing, answer()
    // would reach that one, which belongs to the form make() is about to replace.
    http.sent.clear();
    make(configured(true));
    form->setMessage("Something is broken here");
    form->send();
    c.challengeAnswer(http);
    runOffLoop();
    if (c.reachesForm) {
      // The report and the post, as in the successful case; the report is removed so that 422
      // answers the post.
      ASSERT_EQ(http.sent.size(), 2u) << c.name;
      http.sent.pop_front();
      http.answer(422, R"({"error":"invalid"})");
      // The status is kept in the failure text, although the form itself only shows that sending
      // failed.
      EXPECT_NE(form->lastFailure().find("422"), std::string::npos) << c.name;
    }
    EXPECT_TRUE(form->sendFailed()) << c.name;
    EXPECT_FALSE(form->sent()) << c.name;
    EXPECT_FALSE(form->busy()) << c.name;
    EXPECT_EQ(form->fields().message, "Something is broken here") << c.name;
    // Pressing again starts a new challenge.
    form->send();
    EXPECT_EQ(http.sent.back().request.url, "http://spam.test/api/challenge") << c.name;
  }
}

TEST_F(FeedbackFormTest, ClosingResetsAndGivesUpTheRunningSend) {
  make(configured(true));
  form->setMessage("Something is broken here");
  form->send();
  http.answer(500, "oops");
  ASSERT_TRUE(form->sendFailed());
  form->close();
  // Opening again must bring up neither the old message nor the alert of the failed send.
  form->open(FeedbackOrigin{}, "");
  auto state = form->toJson();
  EXPECT_EQ(state["message"], "");
  EXPECT_FALSE(state["sendFailed"].get<bool>());
  EXPECT_TRUE(state["errors"].empty());

  // A send in the middle of its squarings: closing stops them and nothing is posted.
  form->setMessage("Something is broken here");
  form->send();
  http.answer(200, kChallenge);
  // The solving work is already queued and closing does not remove it from offLoop. It still runs
  // below, and must then lead to no post, no busy state and no progress.
  form->close();
  runOffLoop();
  EXPECT_TRUE(http.sent.empty());
  EXPECT_FALSE(form->busy());
  EXPECT_EQ(form->progress(), 0.0);
}

TEST_F(FeedbackFormTest, WithoutFormIdentifierNothingIsSent) {
  // The second field, the form identifier, is empty; the address alone does not make the form
  // configured.
  make(FeedbackConfig{"http://forms.test/f", "", "", ""});
  EXPECT_FALSE(form->toJson()["configured"].get<bool>());
  form->setMessage("Long enough to be sent");
  form->send();
  EXPECT_TRUE(http.sent.empty());
  // Neither sent nor failed: the press has no visible outcome, though the message would pass the
  // checks.
  EXPECT_FALSE(form->sent());
  EXPECT_FALSE(form->sendFailed());
}

TEST_F(FeedbackFormTest, FieldsKeepTheirBounds) {
  make(configured(false));
  // One step outside the range on either side is refused through the return value, whereas
  // overlong texts below are cut to the limit.
  EXPECT_FALSE(form->setRating(6));
  EXPECT_FALSE(form->setRating(-1));
  form->setMessage(std::string(2500, 'a'));
  // 2500 characters go in and the first kMaxMessageLength remain.
  EXPECT_EQ(form->fields().message.size(), kMaxMessageLength);
  form->setEmail(std::string(300, 'e'));
  EXPECT_EQ(form->fields().email.size(), kMaxEmailLength);
}

}  // namespace
}  // namespace penlore::services
