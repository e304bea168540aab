// The feedback dialog's methods through the real program: the record says where it comes from
// (the host's mode, the interface language, the view's user agent), the state goes out as
// "feedback" events only while the dialog is open, and the settings come from the environment.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <deque>

#include "common/http.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;

// Stands in for the network: a request is kept together with its completion and nothing answers it
// until the test calls that completion, so a test can look at the state between sending and the
// answer.
class RecordingTransport final : public common::HttpTransport {
 public:
  void send(common::HttpRequest request, common::Completion<common::HttpResponse> done) override {
    sent.push_back({std::move(request), std::move(done)});
  }
  std::deque<std::pair<common::HttpRequest, common::Completion<common::HttpResponse>>> sent;
};

// The feedback settings for one test, put back afterwards.
class FeedbackEnvironment {
 public:
  // Make this before startProgram, so the variables are in place when the program is built. The
  // empty anti-spam values also cover any the machine running the tests has set.
  explicit FeedbackEnvironment(const char* formId) {
    set("PENLORE_FEEDBACK_URL", "http://127.0.0.1:9/feedback/");
    set("PENLORE_FEEDBACK_FORM_ID", formId);
    set("PENLORE_ANTISPAM_URL", "");
    set("PENLORE_ANTISPAM_KEY", "");
  }
  // A variable that was not set before is unset again instead of being left as an empty string, so
  // later tests in the same process find the environment as it was.
  ~FeedbackEnvironment() {
    for (auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }

 private:
  void set(const char* name, const char* value) {
    // The old value is copied into a std::string before setenv runs, since setenv may invalidate
    // the pointer getenv returned.
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value, 1);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class FeedbackCommandsTest : public testing::ProgramTest {
 protected:
  // The app comes first because the initializer and the commands take references to it. The
  // subscription is made before start, so a feedback event sent during the start would be recorded
  // too.
  void startProgram(bool desktopMode) {
    app = std::make_unique<App>(std::make_unique<common::ManualScheduler>());
    AppOptions options;
    options.desktopMode = desktopMode;
    options.dataDirectory = root / "data";
    options.configDirectory = root / "config";
    options.cloud.backend = sync::BackendConfig{};
    options.cloud.watchNetwork = false;
    // The transport belongs to the fixture, so it outlives the initializer, which TearDown
    // destroys.
    options.cloud.http = &http;
    initializer = std::make_unique<AppInitializer>(*app, options);
    registerCommands(*app, *initializer);
    app->subscribe([this](const std::string& event, const json& data) {
      if (event == "feedback") events.push_back(data);
    });
    initializer->start();
    // The manual scheduler runs posted work when told to; this finishes what start posted before
    // the first request is made.
    clock().runPending();
  }
  void TearDown() override {
    // Reverse order of construction: the initializer was built on a reference to the app and must
    // go while the app still exists.
    initializer.reset();
    app.reset();
    ProgramTest::TearDown();
  }
  common::ManualScheduler& clock() { return static_cast<common::ManualScheduler&>(app->scheduler()); }
  // For methods expected to succeed and to answer by the end of one runPending, since the callback
  // writes to a local. A failure is reported with the method's name and gives a null json.
  json invoke(const std::string& method, const json& params = json::object()) {
    std::optional<common::Result<json>> out;
    app->invoke(method, params, [&](common::Result<json> r) { out = std::move(r); });
    clock().runPending();
    EXPECT_TRUE(out && out->ok()) << method << (out && !out->ok() ? ": " + out->errorMessage() : "");
    return out && out->ok() ? out->value() : json();
  }
  RecordingTransport http;
  std::unique_ptr<App> app;
  std::unique_ptr<AppInitializer> initializer;
  std::vector<json> events;
};

TEST_F(FeedbackCommandsTest, RecordSaysWhereItComesFrom) {
  FeedbackEnvironment environment("form12345");
  startProgram(false);
  invoke("locale.set", {{"code", "pt"}});
  // The platform is null here, so the "Linux" expected in the record's os has the user agent to
  // come from.
  json state = invoke("feedback.open", {{"userAgent", "Mozilla/5.0 (X11; Linux x86_64)"}, {"platform", nullptr}});
  EXPECT_TRUE(state["configured"].get<bool>());
  invoke("feedback.setType", {{"type", "rating"}});
  invoke("feedback.setRating", {{"rating", 5}});
  invoke("feedback.send");
  // The request is now held by the transport, unanswered. Its address is the base from the
  // environment followed by the form identifier.
  ASSERT_EQ(http.sent.size(), 1u);
  EXPECT_EQ(http.sent[0].first.url, "http://127.0.0.1:9/feedback/form12345");
  json record = json::parse(http.sent[0].first.body);
  EXPECT_EQ(record["source"], "web");
  EXPECT_EQ(record["os"], "Linux");
  EXPECT_EQ(record["appVersion"], "1.0.9");
  EXPECT_EQ(record["locale"], "pt");
  EXPECT_EQ(record["rating"], "5/5");
  EXPECT_FALSE(record.contains("_botpoison"));
  // Answering the held request by hand with status 200 is what lets the form report itself as
  // sent.
  http.sent[0].second(common::HttpResponse{200, {}, "{}"});
  clock().runPending();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events.back()["sent"].get<bool>());
}

TEST_F(FeedbackCommandsTest, EventsOnlyWhileOpenAndAFreshFormEachTime) {
  FeedbackEnvironment environment("form12345");
  startProgram(true);
  // The call succeeds although the dialog is closed, but it sends no event, and the text is gone
  // when the dialog opens.
  invoke("feedback.setMessage", {{"text", "typed before the dialog opened"}});
  EXPECT_TRUE(events.empty());
  json opened = invoke("feedback.open", {{"userAgent", "x"}});
  EXPECT_EQ(opened["message"], "");
  invoke("feedback.setMessage", {{"text", "short"}});
  invoke("feedback.send");
  ASSERT_FALSE(events.empty());
  // Five characters are not enough: the send ends in an error under the message field, given as a
  // catalogue key, and no request reaches the transport.
  EXPECT_EQ(events.back()["errors"]["message"], "feedback.messageRequired");
  invoke("feedback.close");
  // Counted after the close, so an event sent by closing itself would not disturb the comparison.
  const std::size_t seen = events.size();
  invoke("feedback.setType", {{"type", "bug"}});
  EXPECT_EQ(events.size(), seen);
  json again = invoke("feedback.open", {{"userAgent", "x"}});
  // The "bug" chosen while closed is not carried over, nor is the earlier error; the new
  // generation number tells this form from the first one.
  EXPECT_EQ(again["type"], "suggestion");
  EXPECT_TRUE(again["errors"].empty());
  EXPECT_NE(again["formGeneration"], opened["formGeneration"]);
  EXPECT_TRUE(http.sent.empty());
}

TEST_F(FeedbackCommandsTest, WithoutFormIdentifierTheFormIsNotConfigured) {
  FeedbackEnvironment environment("");
  startProgram(true);
  json state = invoke("feedback.open", {{"userAgent", "x"}});
  EXPECT_FALSE(state["configured"].get<bool>());
  EXPECT_EQ(state["formIdSetting"], "PENLORE_FEEDBACK_FORM_ID");
}

TEST_F(FeedbackCommandsTest, RefusesUnknownTypesAndRatings) {
  FeedbackEnvironment environment("form12345");
  startProgram(true);
  invoke("feedback.open", {{"userAgent", "x"}});
  // Rating 6 lies above the scale and 2.5 is not a whole number. The fixture's invoke is not used
  // here because it reports a failed answer as a test failure.
  for (const auto& [method, params] : std::vector<std::pair<std::string, json>>{
           {"feedback.setType", {{"type", "praise"}}},
           {"feedback.setRating", {{"rating", 6}}},
           {"feedback.setRating", {{"rating", 2.5}}}}) {
    std::optional<common::Result<json>> out;
    app->invoke(method, params, [&](common::Result<json> r) { out = std::move(r); });
    clock().runPending();
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->ok()) << method << " " << params.dump();
  }
}

}  // namespace
}  // namespace penlore::workspace
