// The devserver's feedback stand-ins: challenges it issues are solved by the client's solver and
// its tokens accepted once; the form endpoint keeps what it accepts and drops trap-field posts.
#include "backend/devserver/feedback_services.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/antispam_challenge.h"

namespace penlore::backend {
namespace {

HttpRequest post(const std::string& path, const std::string& body) {
  HttpRequest request;
  request.method = "POST";
  request.path = path;
  request.body = body;
  return request;
}

class FeedbackServicesTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so submissions() and droppedCount() start from a new
  // service and the exact counts below do not depend on test order. A fatal failure here skips the
  // test body, which would otherwise use a null services pointer.
  void SetUp() override {
    auto created = FeedbackServices::create(FeedbackServicesOptions{30000, 1024});
    ASSERT_TRUE(created) << created.errorMessage();
    services = std::move(created).value();
  }
  // A challenge issued over HTTP and solved by the client: its token.
  std::string solvedToken() {
    // Goes through the same handler a client would reach, then parses and solves with the client's
    // own code, so the two sides are checked against each other. The site key must be the
    // service's own, since a foreign one is answered 401. Another call asks for another challenge.
    auto answer = services->handle(post("/antispam/challenge",
                                        nlohmann::json{{"publicKey", services->siteKey()}, {"version", "1.1.0"}}.dump()));
    EXPECT_EQ(answer.status, 200) << answer.body;
    auto challenge = services::parseSundialChallenge(answer.body);
    EXPECT_TRUE(challenge) << challenge.errorMessage();
    auto solution = services::solveSundial(*challenge);
    EXPECT_TRUE(solution);
    return services::antiSpamToken(*challenge, *solution);
  }
  // With the default trap the _gotcha field is still sent, but empty, which is what lets the post
  // count as genuine. The token travels inside the record, not in a header.
  std::string record(const std::string& token, const std::string& trap = "") {
    return nlohmann::json{{"_gotcha", trap}, {"feedbackType", "Suggestion"}, {"message", "Hello there, makers"}, {"_botpoison", token}}
        .dump();
  }
  std::unique_ptr<FeedbackServices> services;
};

TEST_F(FeedbackServicesTest, SettingsHaveTheirShapes) {
  EXPECT_EQ(services->formId().size(), 9u);
  EXPECT_EQ(services->siteKey().size(), 39u);
  // rfind with position 0 can match only at the very start, so a result of 0 means the key begins
  // with the prefix.
  EXPECT_EQ(services->siteKey().rfind("pk_", 0), 0u);
  EXPECT_EQ(services->modulusBytes().size(), 128u);
  EXPECT_TRUE(FeedbackServices::handles("/feedback/submissions"));
  // The path shares its first letters with /feedback but not the whole segment, so a bare prefix
  // comparison would wrongly claim it.
  EXPECT_FALSE(FeedbackServices::handles("/feedbacks/x"));
}

TEST_F(FeedbackServicesTest, ClientSolutionIsAcceptedOnce) {
  const std::string token = solvedToken();
  auto accepted = services->handle(post("/feedback/" + services->formId(), record(token)));
  EXPECT_EQ(accepted.status, 200) << accepted.body;
  // Fatal on purpose: the next line indexes element 0.
  ASSERT_EQ(services->submissions().size(), 1u);
  EXPECT_EQ(services->submissions()[0].antiSpam, "accepted");
  // The same token again is refused: each challenge is good for one submission.
  auto replay = services->handle(post("/feedback/" + services->formId(), record(token)));
  EXPECT_EQ(replay.status, 400);
  EXPECT_EQ(services->submissions().size(), 1u);

  HttpRequest list;
  list.method = "GET";
  list.path = "/feedback/submissions";
  auto listed = nlohmann::json::parse(services->handle(list).body);
  ASSERT_EQ(listed["submissions"].size(), 1u);
  // The listing returns the stored post as a JSON string inside JSON, hence the second parse to
  // reach its fields.
  EXPECT_EQ(nlohmann::json::parse(listed["submissions"][0]["body"].get<std::string>())["message"], "Hello there, makers");
}

TEST_F(FeedbackServicesTest, RefusesWhatIsNotASolution) {
  std::string token = solvedToken();
  // A token is base64 over a JSON object whose solutions array holds the answer, so it can be
  // opened, altered and packed again with the rest left as issued.
  auto decoded = nlohmann::json::parse(*services::base64Decode(token));
  std::string solution = decoded["solutions"][0];
  // The choice guarantees a real change: an 'A' becomes 'B', anything else becomes 'A'. Writing a
  // fixed letter would sometimes leave the solution correct.
  solution[2] = solution[2] == 'A' ? 'B' : 'A';
  decoded["solutions"][0] = solution;
  const std::string wrong = services::base64Encode(decoded.dump());
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"wrong solution", record(wrong)},
      {"not a token", record("bm90IGEgdG9rZW4=")},
      {"no token", R"({"_gotcha":"","message":"Hello there, makers"})"},
  };
  // The form id is right in these posts, so the 400 comes from the record and not from the
  // address.
  for (const auto& c : cases) EXPECT_EQ(services->handle(post("/feedback/" + services->formId(), c.body)).status, 400) << c.name;
  EXPECT_TRUE(services->submissions().empty());
  EXPECT_EQ(services->handle(post("/antispam/challenge", R"({"publicKey":"pk_other"})")).status, 401);
  // The form id is judged too: an unknown one gives 404 even with a token the client really
  // solved.
  EXPECT_EQ(services->handle(post("/feedback/notmyform", record(token))).status, 404);
}

// The work asked for is the issuer's: a client that lowers the squaring count of a challenge it
// was really given, and solves that cheaper one, is refused.
TEST_F(FeedbackServicesTest, ChallengeWithLoweredSquaringsIsRefused) {
  // Leaves out the version that solvedToken() sends; a challenge is expected all the same.
  auto answer = services->handle(post("/antispam/challenge", nlohmann::json{{"publicKey", services->siteKey()}}.dump()));
  auto issued = nlohmann::json::parse(answer.body);
  issued["payload"]["squarings"] = 1;
  // The lowered challenge is still well formed for the client's parser and its solution fits it,
  // so the refusal has to come from the service's own check of what it issued.
  auto cheap = services::parseSundialChallenge(issued.dump());
  ASSERT_TRUE(cheap);
  const std::string token = services::antiSpamToken(*cheap, *services::solveSundial(*cheap));
  EXPECT_EQ(services->handle(post("/feedback/" + services->formId(), record(token))).status, 400);
  EXPECT_TRUE(services->submissions().empty());
}

TEST_F(FeedbackServicesTest, TrapFieldPostIsDropped) {
  // The token is a good one, so the filled trap field alone causes the drop. The sender gets the
  // same 200 as for an accepted post; the difference shows only in the empty submissions and the
  // dropped count.
  auto answer = services->handle(post("/feedback/" + services->formId(), record(solvedToken(), "http://spam")));
  EXPECT_EQ(answer.status, 200);
  EXPECT_TRUE(services->submissions().empty());
  EXPECT_EQ(services->droppedCount(), 1u);
}

TEST_F(FeedbackServicesTest, SessionReportSaysWhetherTheSolutionHolds) {
  auto answer = services->handle(post("/antispam/challenge", nlohmann::json{{"publicKey", services->siteKey()}}.dump()));
  auto challenge = services::parseSundialChallenge(answer.body);
  ASSERT_TRUE(challenge);
  auto solution = services::solveSundial(*challenge);
  ASSERT_TRUE(solution);
  auto report = services->handle(post("/antispam/session", services::sundialSolutionJson(*challenge, *solution)));
  EXPECT_EQ(nlohmann::json::parse(report.body)["ok"], true);
  // Same challenge, made-up solution: the verdict is read from ok in the reply body.
  auto wrong = services->handle(post("/antispam/session", services::sundialSolutionJson(*challenge, "AAAA")));
  EXPECT_EQ(nlohmann::json::parse(wrong.body)["ok"], false);
}

}  // namespace
}  // namespace penlore::backend
