/*
 * Tests the model proxy first as two plain functions and then through a running devserver.
 * upstreamRequestFor() turns a caller's body into either a body to forward or a refusal, and
 * proxyAnswer() turns the upstream's status and body into one success-or-error shape. The
 * LlmProxyServer tests send real calls through the devserver to a ScriptedUpstream, sharing both
 * and one signed-up account across the suite. A reply therefore has to be scripted before the call
 * that uses it, and checks look at the latest request or compare counts.
 */
#include "backend/devserver/llm_proxy.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backend/tests/devserver_process.h"
#include "backend/tests/scripted_upstream.h"

namespace penlore::backend {
namespace {

using nlohmann::json;
using testing::DevserverProcess;
using testing::ScriptedUpstream;

// The base request that tests copy and then spoil in one place. Its 2000 tokens lie above the 1500
// cap set below, so capping is visible. The messages use json::array explicitly because nlohmann
// reads a brace list of string-led pairs as an object.
const json kRequest = {{"messages", json::array({{{"role", "system"}, {"content", "S"}}, {{"role", "user"}, {"content", "U"}}})},
                       {"temperature", 0.7},
                       {"maxTokens", 2000}};

TEST(LlmProxyRequest, ForwardsMessagesWithTheProxysModelAndCaps) {
  LlmProxySettings settings;
  settings.model = "house-model";
  settings.maxTokens = 1500;
  json request = kRequest;
  request["model"] = "caller-choice";
  UpstreamRequest forwarded = upstreamRequestFor(request.dump(), settings);
  ASSERT_TRUE(forwarded.body);
  // The caller's own choice of model is overridden by the settings.
  EXPECT_EQ((*forwarded.body)["model"], "house-model");
  EXPECT_EQ((*forwarded.body)["max_tokens"], 1500);
  EXPECT_EQ((*forwarded.body)["temperature"], 0.7);
  EXPECT_EQ((*forwarded.body)["messages"], kRequest["messages"]);
  EXPECT_EQ((*forwarded.body)["stream"], false);

  json small = kRequest;
  // Below the cap the caller's number stands: 10 stays 10, while 2000 became 1500.
  small["maxTokens"] = 10;
  EXPECT_EQ((*upstreamRequestFor(small.dump(), settings).body)["max_tokens"], 10);

  // A whole number however it is written, and any size of it, is capped like the deployed
  // function caps it; a fraction is refused.
  struct Written {
    std::string maxTokens;
    int forwarded;  // 0: refused
  };
  // 2000.0 and 1e3 parse as floating point although they are whole, so a check on the JSON type
  // alone would refuse them. 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit
  // integer, and 1e300 fits no built-in integer, so the cap has to apply before any narrowing.
  for (const auto& w : std::vector<Written>{{"2000.0", 1500}, {"1e3", 1000}, {"18446744073709551615", 1500},
                                            {"1e300", 1500}, {"10.5", 0}, {"-3", 0}}) {
    SCOPED_TRACE(w.maxTokens);
    // The number is spliced in as text, because building it through json and dump() could change
    // how it is written.
    const std::string body = R"({"messages":[{"role":"user","content":"U"}],"maxTokens":)" + w.maxTokens + "}";
    UpstreamRequest written = upstreamRequestFor(body, settings);
    if (w.forwarded == 0) {
      EXPECT_TRUE(written.refusal && written.refusal->status == 400);
    } else {
      ASSERT_TRUE(written.body);
      EXPECT_EQ((*written.body)["max_tokens"], w.forwarded);
    }
  }
}

TEST(LlmProxyRequest, RefusesWhatCannotBeForwarded) {
  LlmProxySettings settings;
  // Has to sit between the two kinds of case: the base request is about 110 bytes and must get
  // past the size check to earn its 400, while the one with 300 extra characters must exceed it
  // and get 413.
  settings.maxRequestBytes = 200;
  struct Case {
    std::string body;
    int status;
  };
  json badRole = kRequest;
  badRole["messages"][0]["role"] = "tool";
  json noContent = kRequest;
  noContent["messages"][1].erase("content");
  json zeroTokens = kRequest;
  // Zero is refused like a negative count, not replaced by a default.
  zeroTokens["maxTokens"] = 0;
  json big = kRequest;
  big["messages"][1]["content"] = std::string(300, 'x');
  const std::vector<Case> cases = {{"not json", 400},      {"[]", 400},           {R"({"messages":[]})", 400},
                                   {badRole.dump(), 400},  {noContent.dump(), 400}, {zeroTokens.dump(), 400},
                                   {big.dump(), 413}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    UpstreamRequest forwarded = upstreamRequestFor(c.body, settings);
    ASSERT_TRUE(forwarded.refusal);
    EXPECT_EQ(forwarded.refusal->status, c.status);
    // Refusals carry the same success flag as failed answers, so a caller can test one field.
    EXPECT_EQ(json::parse(forwarded.refusal->body)["success"], false);
  }
}

TEST(LlmProxyAnswer, UpstreamAnswersInTheFunctionsShape) {
  // The completion's counts 12, 34 and 46 come back under camelCase names.
  HttpResponse ok = proxyAnswer(200, ScriptedUpstream::completion("[ACTION] Hi.").body);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(json::parse(ok.body), (json{{"success", true}, {"content", "[ACTION] Hi."},
                                         {"usage", {{"promptTokens", 12}, {"completionTokens", 34}, {"totalTokens", 46}}}}));
  struct Case {
    int status;
    std::string body;
    std::string error;
  };
  // The error text is taken from error.message, then from error when it is a plain string; a body
  // that is not JSON falls back to a sentence with the status. A 200 without choices is still a
  // failure. Status 0 stands for no HTTP answer, and the body then holds the connection error.
  const std::vector<Case> failures = {
      {429, R"({"error":{"message":"Rate limit reached"}})", "Rate limit reached"},
      {500, R"({"error":"boom"})", "boom"},
      {502, "<html>bad gateway</html>", "Upstream model request failed with status 502"},
      {200, R"({"choices":[]})", "Upstream model gave no answer"},
      {0, "Connection refused", "Upstream model unreachable: Connection refused"},
  };
  for (const auto& c : failures) {
    HttpResponse answer = proxyAnswer(c.status, c.body);
    EXPECT_EQ(json::parse(answer.body), (json{{"success", false}, {"error", c.error}})) << c.body;
  }
}

// Upstreams are outside parties: a usage record whose counts are not numbers is left out rather
// than ending the server.
TEST(LlmProxyAnswer, MalformedUsageCountsAreLeftOut) {
  // A string, a null and an array: with no numeric count at all, the whole usage record disappears
  // but the content is still delivered.
  const std::string body =
      R"({"choices":[{"message":{"content":"[ACTION] Hi."}}],"usage":{"prompt_tokens":"12","completion_tokens":null,"total_tokens":[3]}})";
  HttpResponse answer = proxyAnswer(200, body);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(json::parse(answer.body), (json{{"success", true}, {"content", "[ACTION] Hi."}}));
  // One numeric count is enough to keep the record. The others become 0: the string "7" is not
  // converted, and the total is not recomputed from the parts.
  const std::string partly = R"({"choices":[{"message":{"content":"x"}}],"usage":{"prompt_tokens":5,"total_tokens":"7"}})";
  EXPECT_EQ(json::parse(proxyAnswer(200, partly).body)["usage"],
            (json{{"promptTokens", 5}, {"completionTokens", 0}, {"totalTokens", 0}}));
}

class LlmProxyServer : public ::testing::Test {
 protected:
  // The upstream has to exist first, because its port is known only once it listens and the
  // devserver is given the address in its environment.
  static void SetUpTestSuite() {
    upstream_ = std::make_unique<ScriptedUpstream>();
    server_ = std::make_unique<DevserverProcess>(std::map<std::string, std::string>{
        {"PENLORE_LLM_UPSTREAM", upstream_->baseUrl()}, {"PENLORE_LLM_API_KEY", "upstream-secret"}});
    auto signUp = server_->call("POST", "/auth/v1/signup", R"({"email":"writer@example.com","password":"secret-1"})");
    token_ = signUp.json["access_token"];
  }
  static void TearDownTestSuite() {
    // Reverse of the setup order, so the devserver is gone before the upstream it points to.
    server_.reset();
    upstream_.reset();
  }
  static std::unique_ptr<ScriptedUpstream> upstream_;
  static std::unique_ptr<DevserverProcess> server_;
  static std::string token_;
};
std::unique_ptr<ScriptedUpstream> LlmProxyServer::upstream_;
std::unique_ptr<DevserverProcess> LlmProxyServer::server_;
std::string LlmProxyServer::token_;

TEST_F(LlmProxyServer, SignedInCallReachesTheUpstreamAndAnswersItsText) {
  ASSERT_FALSE(token_.empty());
  upstream_->script(ScriptedUpstream::completion("[HEADING] INT. LAB - NIGHT"));
  auto reply = server_->call("POST", "/functions/v1/llm-proxy", kRequest.dump(), token_);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json["success"], true);
  EXPECT_EQ(reply.json["content"], "[HEADING] INT. LAB - NIGHT");
  EXPECT_EQ(reply.json["usage"]["totalTokens"], 46);
  // Guards back(), which is undefined on an empty vector.
  ASSERT_FALSE(upstream_->received().empty());
  EXPECT_EQ(json::parse(upstream_->received().back())["messages"][1]["content"], "U");
  // The upstream sees the configured key, not the caller's session token.
  EXPECT_EQ(upstream_->authorizations().back(), "Bearer upstream-secret");
}

TEST_F(LlmProxyServer, UpstreamFailureIsAnsweredAsUnsuccessful) {
  // The upstream's 503 is not passed on: the HTTP status stays 200 and the failure is told by
  // success and error in the body.
  upstream_->script({503, R"({"error":{"message":"model overloaded"}})"});
  auto reply = server_->call("POST", "/functions/v1/llm-proxy", kRequest.dump(), token_);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json, (json{{"success", false}, {"error", "model overloaded"}}));
}

TEST_F(LlmProxyServer, CallersWithoutASessionNeverReachTheUpstream) {
  // The upstream is shared by the suite and may already hold requests, so the final check compares
  // against this count and not against zero.
  const std::size_t before = upstream_->received().size();
  auto anonymous = server_->call("POST", "/functions/v1/llm-proxy", kRequest.dump());
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.json["error"], "Not authenticated");
  auto forged = server_->call("POST", "/functions/v1/llm-proxy", kRequest.dump(), "eyJ.forged.token");
  EXPECT_EQ(forged.status, 401);
  // A valid session token sent as the only listed header is not enough.
  auto noKey = server_->request("POST", "/functions/v1/llm-proxy", kRequest.dump(), {{"Authorization", "Bearer " + token_}});
  EXPECT_EQ(noKey.status, 401);
  // Signed in properly, so the size is what stops it: 413, not 401.
  auto tooBig = server_->call("POST", "/functions/v1/llm-proxy",
                              json{{"messages", json::array({{{"role", "user"}, {"content", std::string(300000, 'x')}}})}}.dump(),
                              token_);
  EXPECT_EQ(tooBig.status, 413);
  EXPECT_EQ(upstream_->received().size(), before);
}

}  // namespace
}  // namespace penlore::backend
