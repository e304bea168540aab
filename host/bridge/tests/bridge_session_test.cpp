/*
 * Runs BridgeSession against a real App whose clock is moved by hand. The fixture registers small
 * commands, one for each way a command can end: at once, later, with a failure, with ready-made
 * JSON text, or with an exception. Each test makes its own session whose send function appends to
 * a shared list, feeds it raw message texts or App events, and compares what was collected. The
 * order in that list matters, since replies and events share it.
 */
#include "host/bridge/bridge_session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log.h"
#include "workspace/app.h"

namespace penlore::host {
namespace {

using nlohmann::json;

// The members are destroyed in reverse order, so the log capture outlives the App. Sessions are
// locals of the test bodies and go before the App and the list they write to.
class BridgeSessionTest : public ::testing::Test {
 protected:
  BridgeSessionTest() : app(std::make_unique<common::ManualScheduler>()) {
    app.registerCommand("test.echo", "", [](const json& params, common::Completion<json> done) {
      done(params);
    });
    app.registerCommand("test.later", "", [this](const json&, common::Completion<json> done) {
      // Keeps the completion until the clock has moved on by 100, so a test can close the session
      // while the reply is still pending.
      app.scheduler().after(100, [done] { done(json("late")); });
    });
    app.registerCommand("test.fail", "", [](const json&, common::Completion<json> done) {
      done(common::Result<json>::failure("Script not found"));
    });
    app.registerCommand("test.refuse", "", [](const json&, common::Completion<json> done) {
      // The Error fields are message, code and key in that order, as the reply expected for id 11
      // shows.
      done(common::Result<json>(common::Error{"Passwords do not match", "checkFailed", "modals.auth.signUp.passwordMismatch"}));
    });
    app.registerCommand("test.text", "", [](const json&, common::Completion<json> done) {
      const std::string text = R"({"version":3,"tags":["a"]})";
      // A binary value marks the bytes as finished JSON text; a plain string would be quoted and
      // escaped in the reply.
      done(json::binary(std::vector<std::uint8_t>(text.begin(), text.end())));
    });
    app.registerCommand("test.throw", "", [](const json&, common::Completion<json>) {
      // Throws without calling its completion. The session has no catch of its own, so the error
      // reply expected for it relies on app.invoke turning the exception into a failed result.
      throw std::runtime_error("boom");
    });
  }

  // The cast holds because the constructor gives the App a ManualScheduler.
  common::ManualScheduler& manual() { return static_cast<common::ManualScheduler&>(app.scheduler()); }

  std::vector<json> received() const {
    std::vector<json> out;
    // parse throws on a text that is not JSON, so a malformed reply fails the test as well.
    for (const auto& text : sent) out.push_back(json::parse(text));
    return out;
  }

  common::LogCapture logs;
  workspace::App app;
  std::vector<std::string> sent;
};

TEST_F(BridgeSessionTest, AResultWrittenAsJsonTextGoesIntoTheReplyAsItIs) {
  BridgeSession session(app, [this](const std::string& text) { sent.push_back(text); });
  session.handleMessage(R"({"id":4,"method":"test.text"})");
  ASSERT_EQ(sent.size(), 1u);
  // Compares the raw text and not parsed JSON. Parsing and dumping again would sort the keys and
  // put tags before version, so this order shows that the text was passed through untouched.
  EXPECT_EQ(sent[0], R"({"id":4,"result":{"version":3,"tags":["a"]}})");
}

TEST_F(BridgeSessionTest, RequestsAreAnsweredWithTheirIdResultOrError) {
  BridgeSession session(app, [this](const std::string& text) { sent.push_back(text); });
  session.handleMessage(R"({"id":7,"method":"test.echo","params":{"a":[1,"é"]}})");
  // A string id comes back with its quotes, and the missing params reach the command as an empty
  // object, which the echo returns.
  session.handleMessage(R"({"id":"x-1","method":"test.echo"})");
  session.handleMessage(R"({"id":8,"method":"test.fail","params":{}})");
  session.handleMessage(R"({"id":9,"method":"no.such","params":{}})");
  session.handleMessage(R"({"id":10,"method":"test.throw"})");
  session.handleMessage(R"({"id":11,"method":"test.refuse"})");
  auto replies = received();
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(replies[0], json::parse(R"({"id":7,"result":{"a":[1,"é"]}})"));
  EXPECT_EQ(replies[1], json::parse(R"({"id":"x-1","result":{}})"));
  EXPECT_EQ(replies[2], json::parse(R"({"id":8,"error":{"message":"Script not found"}})"));
  // Checked field by field, so that other error fields the App may add do not break the test.
  EXPECT_EQ(replies[3]["id"], 9);
  EXPECT_EQ(replies[3]["error"]["message"], "Unknown method: no.such");
  EXPECT_EQ(replies[4]["error"]["message"], "boom");
  // The kind of failure travels with it, so a view can tell a form's refusal from a server's.
  EXPECT_EQ(replies[5], json::parse(R"({"id":11,"error":{"message":"Passwords do not match","code":"checkFailed",
                                        "key":"modals.auth.signUp.passwordMismatch"}})"));
}

TEST_F(BridgeSessionTest, BadMessagesGetAnErrorAndTheSessionGoesOn) {
  BridgeLimits limits;
  // Small limits keep the samples short. The deep message is 65 bytes and so passes the size
  // check, but its ten arrays inside params inside the message make 12 levels against 8. The big
  // one exceeds 200 bytes through its 300 letters alone.
  limits.maxMessageBytes = 200;
  limits.maxDepth = 8;
  BridgeSession session(app, [this](const std::string& text) { sent.push_back(text); }, limits);
  const std::string deep = R"({"id":1,"method":"test.echo","params":{"a":)" +
                           std::string(10, '[') + std::string(10, ']') + "}}";
  const std::string big = R"({"id":2,"method":"test.echo","params":{"a":")" +
                          std::string(300, 'x') + "\"}}";
  // The expected id is null when the message has no usable id or is refused before its id is read,
  // as with the deep and big samples that carry 1 and 2. Samples 4, 5 and 6 parse, so their ids
  // come back. Only the start of the error is compared, because the parser's own words follow it.
  struct Case {
    std::string text;
    json id;
    std::string errorStart;
  } cases[] = {
      {"not json", nullptr, "Malformed message"},
      {"{\"id\":3,\"method\":\"test.echo\"", nullptr, "Malformed message"},
      {"[1,2,3]", nullptr, "Not a request"},
      {R"({"method":"test.echo"})", nullptr, "Not a request"},
      {R"({"id":{"x":1},"method":"test.echo"})", nullptr, "Not a request"},
      {R"({"id":4})", 4, "Not a request"},
      {R"({"id":5,"method":42})", 5, "Not a request"},
      {R"({"id":6,"method":"test.echo","params":[1]})", 6, "params must be an object"},
      {deep, nullptr, "Malformed message"},
      {big, nullptr, "Message too large"},
      {"{\"id\":11,\"method\":\"test.echo\",\"params\":{\"a\":\"\xff\"}}", nullptr, "Malformed message"},
  };
  for (const auto& c : cases) {
    sent.clear();
    session.handleMessage(c.text);
    ASSERT_EQ(sent.size(), 1u) << c.text;
    auto reply = json::parse(sent[0]);
    EXPECT_EQ(reply["id"], c.id) << c.text;
    EXPECT_TRUE(reply["error"]["message"].get<std::string>().starts_with(c.errorStart))
        << c.text << " -> " << sent[0];
  }
  // Each case was refused exactly once. This must stand before the next message, which is refused
  // too and would raise the count.
  EXPECT_EQ(session.messagesRefused(), std::size(cases));
  // A broken sign-in request: its password reaches no log line.
  session.handleMessage("{\"id\":13,\"method\":\"user.login\",\"params\":{\"password\":\"hunter2secret\x01\"}}");
  // The raw control character inside the password string makes the JSON invalid, so the message
  // takes the path that logs a refusal. The first check proves that the line was written, without
  // which the second would mean nothing.
  EXPECT_TRUE(logs.contains("[Bridge] Refused a malformed message of"));
  EXPECT_FALSE(logs.contains("hunter2secret"));
  sent.clear();
  session.handleMessage(R"({"id":12,"method":"test.echo","params":{"ok":true}})");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0])["result"]["ok"], true);
}

TEST_F(BridgeSessionTest, EventsGoOutAndLateRepliesOfAClosedSessionAreDropped) {
  {
    // The inner scope ends the session while the App, the clock and the list live on.
    BridgeSession session(app, [this](const std::string& text) { sent.push_back(text); });
    app.emit("store", json{{"store", "ScriptStore"}, {"changes", {{"isLoading", true}}}});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0]),
              json::parse(R"({"event":"store","data":{"store":"ScriptStore","changes":{"isLoading":true}}})"));
    session.handleMessage(R"({"id":1,"method":"test.later"})");
    manual().advance(100);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent[1]), json::parse(R"({"id":1,"result":"late"})"));
    // Left pending on purpose: the clock moves on after the scope has closed.
    session.handleMessage(R"({"id":2,"method":"test.later"})");
  }
  manual().advance(100);  // the session is gone: nothing is sent, nothing crashes
  // The destructor has unsubscribed, so the count stays at 2: the store event and the first late
  // reply.
  app.emit("toast", json::object());
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(BridgeSessionTest, AHeldSessionRefusesRequestsAndHearsNoEventsButTransportMethodsStillAnswer) {
  BridgeSession session(app, [this](const std::string& text) { sent.push_back(text); });
  int takeOvers = 0;
  session.addTransportMethod("bridge.takeOver", [&](const json&) {
    ++takeOvers;
    // Releases from inside the handler, as a page taking over would; the events are subscribed
    // again before the reply to this request goes out.
    session.release();
    return json{{"editing", true}};
  });
  session.hold("Penlore is open in another tab", "connection.elsewhereTitle");
  EXPECT_TRUE(session.held());
  session.handleMessage(R"({"id":1,"method":"test.echo","params":{"a":1}})");
  // Emitted while held, so the expected list has no entry for it between the replies to 1 and 2.
  app.emit("toast", json::object());
  session.handleMessage(R"({"id":2,"method":"bridge.takeOver"})");
  EXPECT_FALSE(session.held());
  app.emit("toast", json{{"type", "info"}});
  session.handleMessage(R"({"id":3,"method":"test.echo","params":{"a":3}})");
  // The session is free by now, so release() changes nothing, but the handler still runs and
  // answers; hence two take-overs.
  session.handleMessage(R"({"id":4,"method":"bridge.takeOver"})");  // the editing page asks again
  const std::vector<json> expected = {
      json::parse(R"({"id":1,"error":{"message":"Penlore is open in another tab","key":"connection.elsewhereTitle"}})"),
      json::parse(R"({"id":2,"result":{"editing":true}})"),
      json::parse(R"({"event":"toast","data":{"type":"info"}})"),
      json::parse(R"({"id":3,"result":{"a":3}})"),
      json::parse(R"({"id":4,"result":{"editing":true}})"),
  };
  EXPECT_EQ(received(), expected);
  EXPECT_EQ(takeOvers, 2);
  // Holding twice and releasing twice keeps one subscription: one event, one copy.
  session.hold("Penlore is open in another tab", "connection.elsewhereTitle");
  session.hold("Penlore is open in another tab", "connection.elsewhereTitle");
  session.release();
  session.release();
  sent.clear();
  app.emit("toast", json::object());
  // Two live subscriptions would send the event twice, and a lost one would send nothing.
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(BridgeSessionTest, AnErrorWithACatalogueTextCarriesItsKey) {
  app.registerCommand("test.keyed", "", [](const json& params, common::Completion<json> done) {
    common::Error error{"weakPassword", ""};
    // value() needs an object and throws on anything else. The second request has no params and
    // works because the session passes an empty object, which gives the default false.
    if (params.value("keyed", false)) error.key = "settings.profile.errors.weakPassword";
    done(common::Result<json>(error));
  });
  BridgeSession session(app, [this](const std::string& text) { sent.push_back(text); });
  session.handleMessage(R"({"id":1,"method":"test.keyed","params":{"keyed":true}})");
  session.handleMessage(R"({"id":2,"method":"test.keyed"})");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(json::parse(sent[0]),
            json::parse(R"({"id":1,"error":{"message":"weakPassword","key":"settings.profile.errors.weakPassword"}})"));
  // An empty key and an empty code are left out of the reply altogether, not sent as empty
  // strings.
  EXPECT_EQ(json::parse(sent[1]), json::parse(R"({"id":2,"error":{"message":"weakPassword"}})"));
}

TEST_F(BridgeSessionTest, AnErrorWithACodeCarriesIt) {
  // The view tells the failures the core has already toasted by their code.
  app.registerCommand("test.coded", "", [](const json&, common::Completion<json> done) {
    // The second argument of failure is the code; with no key given, the reply has none.
    done(common::Result<json>::failure("Failed to decompress backup file.", "import_failed"));
  });
  BridgeSession session(app, [this](const std::string& text) { sent.push_back(text); });
  session.handleMessage(R"({"id":1,"method":"test.coded"})");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0]),
            json::parse(R"({"id":1,"error":{"message":"Failed to decompress backup file.","code":"import_failed"}})"));
}

}  // namespace
}  // namespace penlore::host
