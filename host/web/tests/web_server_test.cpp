/*
 * Drives a real WebServer over loopback to check who may reach it, which headers and cookies it
 * answers with, and how bridge sockets share the right to edit. Plain requests and upgrade checks
 * go through exchange, which blocks on a helper thread while the test thread turns the main loop.
 * SocketClient lives on the test thread instead, so its waits turn that loop themselves and serve
 * both ends. Host and cookie names depend on the port, so tests build them after the server has
 * started. The last two tests need no server.
 */
#include "host/web/web_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/log.h"
#include "host/embedded_content.h"
#include "host/web/build_identity.h"
#include "host/resource_table.h"
#include "workspace/app.h"

namespace penlore::host {
namespace {

using nlohmann::json;

// One raw HTTP exchange on a thread of its own while the test's main loop serves it, so the
// request can carry exactly the headers a hostile page or a rebinding DNS name would send.
std::string exchange(std::uint16_t port, const std::string& request, bool wholeResponse = false) {
  // The server runs on the test thread's main loop, so the blocking socket calls need another
  // thread. This flag is that thread's last write and ends the loop below.
  std::atomic<bool> done{false};
  std::string response;
  std::thread client([&] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      (void)::send(fd, request.data(), request.size(), 0);
      // Without this limit, a server that neither answers nor closes would leave the join waiting
      // forever.
      timeval timeout{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      char buffer[65536];
      // The status line and headers are all that most checks read; an upgraded socket stays open.
      while (wholeResponse || response.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        // A chunk may hold the start of the body as well as the headers, so a response read in the
        // short mode can end anywhere after the blank line.
        response.append(buffer, static_cast<std::size_t>(n));
      }
    }
    ::close(fd);
    done = true;
  });
  while (!done) g_main_context_iteration(nullptr, FALSE), std::this_thread::yield();
  client.join();
  return response;
}

int statusOf(const std::string& response) {
  // The status digits sit at offsets 9 to 11, as in "HTTP/1.1 403". A response too short to hold
  // them, such as after a refused connection, counts as 0 and matches no expected status.
  if (response.size() < 12) return 0;
  return std::atoi(response.substr(9, 3).c_str());
}

// Gives each test its own app, content and started server, with a known token and any free port.
// The server is declared after the app and the content it refers to, so it is also destroyed
// before them.
class WebServerTest : public ::testing::Test {
 protected:
  WebServerTest()
      : app(std::make_unique<common::GLibScheduler>()),
        content(ResourceTable::embedded(), {}),
        server(app, content, WebServerOptions{0, "test-token-0123456789", {}}) {
    // A command with a fixed answer, so the bridge tests can tell a request that reached the app
    // from one the server refused.
    app.registerCommand("app.info", "", [](const json&, common::Completion<json> done) {
      done(json{{"name", "Penlore"}});
    });
  }

  // A failed start ends the test here, before its body asks for a port.
  void SetUp() override { ASSERT_TRUE(server.start().ok()); }

  std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }

  // Without hostHeader the request names this server itself; a test passes another value to play a
  // foreign or rebound host. Each line in extraHeaders must end with its own line break, as the
  // next header follows directly.
  std::string get(const std::string& target, const std::string& extraHeaders, const char* hostHeader = nullptr,
                  const char* method = "GET") {
    return exchange(server.port(), std::string(method) + " " + target + " HTTP/1.1\r\nHost: " +
                                       (hostHeader ? hostHeader : host()) + "\r\n" + extraHeaders +
                                       "Connection: close\r\n\r\n");
  }

  // An empty origin sends no Origin header at all, which is a different case from a foreign one.
  // The returned text ends with the handshake's headers, so a status of 101 means the socket was
  // opened.
  std::string upgrade(const std::string& target, const std::string& origin, const std::string& extraHeaders = "") {
    return get(target,
               extraHeaders + (origin.empty() ? "" : "Origin: " + origin + "\r\n") +
                   "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n");
  }

  common::LogCapture logs;
  workspace::App app;
  EmbeddedContent content;
  WebServer server;
};

TEST_F(WebServerTest, ServesOnlyRequestsWithTheTokenForItsOwnHost) {
  const std::string own = "http://" + host();
  const std::string port = std::to_string(server.port());
  // The cookie name carries the port because browsers share cookies between all ports of a host;
  // one common name would let servers overwrite each other's token.
  const std::string cookie = "penlore_token_" + port + "=test-token-0123456789";
  // Each row is one request and the status it must get. The rows mostly differ from an accepted
  // request in a single point, so a wrong status shows which check let it through or refused it.
  struct Case {
    const char* name;
    std::string target;
    std::string headers;
    std::string hostHeader;
    const char* method;
    int status;
  } cases[] = {
      {"token in the address", "/?token=test-token-0123456789", "", host(), "GET", 200},
      {"token as this server's cookie", "/app.css", "Cookie: " + cookie + "\r\n", host(), "GET", 200},
      {"among other servers' cookies", "/app.css", "Cookie: penlore_token_1=x; " + cookie + "; a=b\r\n", host(), "GET", 200},
      {"token under the name all servers share", "/app.css", "Cookie: penlore_token=test-token-0123456789\r\n", host(), "GET", 403},
      {"token under another server's name", "/app.css", "Cookie: penlore_token_1=test-token-0123456789\r\n", host(), "GET", 403},
      {"localhost names this server too", "/?token=test-token-0123456789", "", "localhost:" + port, "GET", 200},
      {"no token", "/", "", host(), "GET", 403},
      {"wrong token", "/?token=test-token-0123456788", "", host(), "GET", 403},
      {"token prefix", "/?token=test-token", "", host(), "GET", 403},
      {"wrong cookie", "/", "Cookie: penlore_token_" + port + "=nope\r\n", host(), "GET", 403},
      {"foreign Host (DNS rebinding)", "/?token=test-token-0123456789", "", "evil.example:" + port, "GET", 403},
      {"Host on another port", "/?token=test-token-0123456789", "", "127.0.0.1:1", "GET", 403},
      {"foreign Origin", "/?token=test-token-0123456789", "Origin: http://evil.example\r\n", host(), "GET", 403},
      {"own Origin", "/?token=test-token-0123456789", "Origin: " + own + "\r\n", host(), "GET", 200},
      {"POST", "/?token=test-token-0123456789", "Content-Length: 0\r\n", host(), "POST", 405},
      // The e-mail link page opens without the token (a link from a mail client brings no
      // strict cookie); its code, and everything else, still needs it.
      {"the e-mail link page", "/auth/callback", "", host(), "GET", 200},
      {"the e-mail link page, trailing slash", "/auth/callback/", "", host(), "GET", 200},
      {"the e-mail link page by its file name", "/auth/callback.html", "", host(), "GET", 403},
      {"the e-mail link page for a foreign Host", "/auth/callback", "", "evil.example:" + port, "GET", 403},
      {"the e-mail link page from a foreign Origin", "/auth/callback", "Origin: http://evil.example\r\n", host(), "GET", 403},
      {"the workspace's code", "/app.js", "", host(), "GET", 403},
  };
  for (const auto& c : cases) {
    // The row's name is printed on failure, since all the rows share this line.
    EXPECT_EQ(statusOf(get(c.target, c.headers, c.hostHeader.c_str(), c.method)), c.status) << c.name;
  }
}

// The token arrives in the address once and then moves into a cookie that page scripts cannot read
// and other sites cannot cause to be sent.
TEST_F(WebServerTest, FirstPageLoadSetsAStrictHttpOnlyCookieAndThePolicy) {
  const std::string response = get("/?token=test-token-0123456789", "");
  ASSERT_EQ(statusOf(response), 200);
  EXPECT_NE(response.find("Set-Cookie: penlore_token_" + std::to_string(server.port()) +
                          "=test-token-0123456789; Path=/; HttpOnly; SameSite=Strict"),
            std::string::npos);
  EXPECT_NE(response.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
  // The policy must name this server's own socket address, port included, so that the page may
  // open its bridge.
  EXPECT_NE(response.find("ws://" + host()), std::string::npos);
  EXPECT_NE(response.find("Referrer-Policy: no-referrer"), std::string::npos);
  // A page loaded by cookie sets no new cookie.
  const std::string again = get("/auth/callback", "Cookie: " + server.tokenCookieName() + "=test-token-0123456789\r\n");
  EXPECT_EQ(statusOf(again), 200);
  // The request already brought the cookie, so sending it again would add nothing.
  EXPECT_EQ(again.find("Set-Cookie"), std::string::npos);
}

// Browsers do not apply the same-origin rule to WebSocket connections, so the server must check
// the Origin header itself. A missing Origin is refused as well, even with the right token.
TEST_F(WebServerTest, BridgeSocketNeedsItsOwnOriginAndTheToken) {
  const std::string own = "http://" + host();
  EXPECT_EQ(statusOf(upgrade("/bridge?token=test-token-0123456789", "http://evil.example")), 403);
  EXPECT_EQ(statusOf(upgrade("/bridge?token=test-token-0123456789", "")), 403);
  EXPECT_EQ(statusOf(upgrade("/bridge?token=wrong", own)), 403);
  // 101 is the status for switching protocols: the upgrade was accepted.
  EXPECT_EQ(statusOf(upgrade("/bridge?token=test-token-0123456789", own)), 101);
  // A reloaded page has no token in its address: this server's cookie opens the socket.
  EXPECT_EQ(statusOf(upgrade("/bridge", own, "Cookie: " + server.tokenCookieName() + "=test-token-0123456789\r\n")), 101);
  // The token is right but the cookie's name lacks the port, so it does not count.
  EXPECT_EQ(statusOf(upgrade("/bridge", own, "Cookie: penlore_token=test-token-0123456789\r\n")), 403);
  EXPECT_TRUE(logs.contains("[WebHost] Refused a bridge connection"));
}

TEST_F(WebServerTest, AnotherServerOnTheSameHostDoesNotTakeThisOnesCookie) {
  // Even with the same token (the worst case), each server reads only the cookie named for it.
  WebServer other(app, content, WebServerOptions{0, "test-token-0123456789", {}});
  ASSERT_TRUE(other.start().ok());
  // The names must differ first, or the refusals below would prove nothing about which cookie is
  // read.
  ASSERT_NE(other.tokenCookieName(), server.tokenCookieName());
  const std::string otherHost = "127.0.0.1:" + std::to_string(other.port());
  const std::string mine = "Cookie: " + server.tokenCookieName() + "=test-token-0123456789\r\n";
  EXPECT_EQ(statusOf(exchange(other.port(), "GET / HTTP/1.1\r\nHost: " + otherHost + "\r\n" + mine +
                                                "Connection: close\r\n\r\n")),
            403);
  // The origin and host are the other server's own, so only the cookie's name can be the reason
  // for this refusal.
  EXPECT_EQ(statusOf(exchange(other.port(), "GET /bridge HTTP/1.1\r\nHost: " + otherHost + "\r\n" + mine +
                                                "Origin: http://" + otherHost +
                                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")),
            403);
  // The same cookie still opens the server it was named for, so the 403s above do not come from a
  // malformed header.
  EXPECT_EQ(statusOf(get("/", mine)), 200);
}

// A page's socket to the bridge, driven by the test's main loop.
class SocketClient {
 public:
  // Starts the handshake and returns at once; the result arrives in the callback when the main
  // loop runs. The callback holds a plain pointer to this object, so call connect and let it
  // finish before the object goes or anything is sent.
  SocketClient(const std::string& host, const std::string& query) : session_(soup_session_new()) {
    const std::string url = "ws://" + host + "/bridge?" + query;
    message_ = soup_message_new("GET", url.c_str());
    soup_message_headers_replace(soup_message_get_request_headers(message_), "Origin", ("http://" + host).c_str());
    soup_session_websocket_connect_async(
        session_, message_, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<SocketClient*>(data);
          self->socket_ = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
          if (!self->socket_) {
            // Recorded so that connect can stop waiting at once instead of using up its five
            // seconds.
            self->failed_ = true;
            return;
          }
          // The handlers are attached in the callback that receives the socket, with no turn of
          // the main loop in between, so the message the server sends right after connecting is
          // not missed.
          g_signal_connect(self->socket_, "message",
                           G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer d) {
                             gsize size = 0;
                             const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                             // The text is built from pointer and length, as GBytes records its
                             // own size. Messages are kept in order of arrival, and the tests
                             // address them by that index.
                             static_cast<SocketClient*>(d)->received.push_back(json::parse(std::string(text, size)));
                           }),
                           self);
          g_signal_connect(self->socket_, "closed", G_CALLBACK(+[](SoupWebsocketConnection* s, gpointer d) {
                             static_cast<SocketClient*>(d)->closeCode = soup_websocket_connection_get_close_code(s);
                           }),
                           self);
        },
        this);
  }
  ~SocketClient() {
    if (socket_) {
      // The handlers hold a plain pointer to this object, so they go before the socket is
      // released; if something else still held the socket, a late signal would otherwise reach a
      // destroyed client.
      g_signal_handlers_disconnect_by_data(socket_, this);
      g_object_unref(socket_);
    }
    g_object_unref(message_);
    g_object_unref(session_);
  }

  // Runs the main loop until `done` holds (at most 5 s); false if it never did.
  static bool until(const std::function<bool()>& done) {
    // The monotonic clock is used so that a change of the system time neither cuts the wait short
    // nor stretches it.
    const gint64 deadline = g_get_monotonic_time() + 5 * G_TIME_SPAN_SECOND;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    // Asked once more, so a condition met by the very last turn of the loop still counts.
    return done();
  }
  // True only with an open socket; a refused handshake and a timeout both give false.
  bool connect() { return until([this] { return socket_ || failed_; }) && socket_; }
  void send(const std::string& text) { soup_websocket_connection_send_text(socket_, text.c_str()); }
  // The next message received after the `count` already seen (null if none came).
  json next(std::size_t count) {
    // `count` works as an index from zero: next(0) is the first message ever received, and next(4)
    // waits until there are five. A null result makes the comparisons in the tests fail without
    // reading past the end of the vector.
    return until([&] { return received.size() > count; }) ? received[count] : json();
  }
  void close() { soup_websocket_connection_close(socket_, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr); }

  std::vector<json> received;
  // Stays 0 until the socket closes, so a test can wait for it to change.
  int closeCode = 0;

 private:
  SoupSession* session_;
  SoupMessage* message_ = nullptr;
  SoupWebsocketConnection* socket_ = nullptr;
  bool failed_ = false;
};

// The notice a page gets as its first message and again when its right to edit changes; kHeld is
// the same notice for a page that may not edit.
const json kEditing = json::parse(R"({"event":"bridge.editing","data":{"editing":true}})");
const json kHeld = json::parse(R"({"event":"bridge.editing","data":{"editing":false}})");

// Checks that answers keep the order of the requests and that a text which is no JSON gets an
// error without closing the socket.
TEST_F(WebServerTest, BridgeRoundTripOverTheSocket) {
  SocketClient page(host(), "token=test-token-0123456789");
  ASSERT_TRUE(page.connect());
  page.send(R"({"id":1,"method":"app.info"})");
  page.send("garbage");
  page.send(R"({"id":2,"method":"app.info"})");
  // Four messages are due: the editing notice, the answer to 1, the error for the bad text and the
  // answer to 2.
  ASSERT_TRUE(SocketClient::until([&] { return page.received.size() >= 4; }));
  EXPECT_EQ(page.received[0], kEditing);  // the only page edits
  EXPECT_EQ(page.received[1], json::parse(R"({"id":1,"result":{"name":"Penlore"}})"));
  EXPECT_TRUE(page.received[2].contains("error"));
  EXPECT_EQ(page.received[3]["id"], 2);  // the bad message ended nothing
  EXPECT_EQ(server.connectionCount(), 1u);
  app.emit("toast", json{{"type", "info"}});
  // Index 4 is the fifth message, the first one after the four above; it was emitted by the app
  // and answers no request.
  EXPECT_EQ(page.next(4)["event"], "toast");
  page.close();
  // The server learns of the close only through the main loop, so the count is waited for rather
  // than read at once.
  EXPECT_TRUE(SocketClient::until([&] { return server.connectionCount() == 0; }));
}

// The numbers passed to next follow each page's messages from the start. For `first` they are the
// editing notice, the toast, an answer, the held notice and two refusals; for `second` the held
// notice, a refusal, the editing notice, two answers and the held notice again.
TEST_F(WebServerTest, OnePageEditsAtATimeAndAnotherTakesOverOnRequest) {
  const std::string token = "token=test-token-0123456789";
  // The tab name in the address is what lets the server recognise a page that comes back on
  // another socket.
  SocketClient first(host(), token + "&tab=first");
  ASSERT_TRUE(first.connect());
  EXPECT_EQ(first.next(0), kEditing);
  SocketClient second(host(), token + "&tab=second");
  ASSERT_TRUE(second.connect());
  EXPECT_EQ(second.next(0), kHeld);

  // The held page can change nothing and hears nothing; the editing page goes on.
  second.send(R"({"id":1,"method":"app.info"})");
  EXPECT_EQ(second.next(1), json::parse(
      R"({"id":1,"error":{"message":"Penlore is open in another tab","key":"connection.elsewhereTitle"}})"));
  app.emit("toast", json{{"type", "info"}});
  // The toast is the second message of `first`; that `second` did not get it shows later, when its
  // messages are counted.
  EXPECT_EQ(first.next(1)["event"], "toast");
  first.send(R"({"id":1,"method":"app.info"})");
  EXPECT_EQ(first.next(2)["result"]["name"], "Penlore");

  // Continue here: editing moves, and the page that had it is told.
  second.send(R"({"id":2,"method":"bridge.takeOver"})");
  // Waits for both pages, since the takeover sends messages on two sockets and either may arrive
  // first.
  ASSERT_TRUE(SocketClient::until([&] { return second.received.size() >= 4 && first.received.size() >= 4; }));
  // The editing notice comes before the answer to the request that caused it, so a page knows its
  // state by the time its call completes.
  EXPECT_EQ(second.received[2], kEditing);
  EXPECT_EQ(second.received[3], json::parse(R"({"id":2,"result":{"editing":true}})"));
  EXPECT_EQ(first.received[3], kHeld);
  first.send(R"({"id":2,"method":"app.info"})");
  EXPECT_EQ(first.next(4)["error"]["key"], "connection.elsewhereTitle");
  second.send(R"({"id":3,"method":"app.info"})");
  EXPECT_EQ(second.next(4)["result"]["name"], "Penlore");
  // Held notice, refusal, editing notice, takeover answer and app answer make five. A toast
  // delivered to the held page would have made six.
  EXPECT_EQ(second.received.size(), 5u);  // the toast went to the page that edited then only

  // The editing page, back on a new socket (its old one not yet seen closed), keeps editing.
  SocketClient back(host(), token + "&tab=second");
  ASSERT_TRUE(back.connect());
  // No takeover request was needed, because the tab name matches the page that was editing.
  EXPECT_EQ(back.next(0), kEditing);
  // Only one socket may edit, so the older one is held although it belongs to the same tab.
  EXPECT_EQ(second.next(5), kHeld);

  // Nobody editing: the next page to connect edits, whatever its tab.
  back.close();
  // `first` and `second` are still connected, so a count of 2 means the server has seen `back` go.
  // Connecting `third` sooner could find `back` still editing.
  ASSERT_TRUE(SocketClient::until([&] { return server.connectionCount() == 2; }));
  SocketClient third(host(), token);
  ASSERT_TRUE(third.connect());
  EXPECT_EQ(third.next(0), kEditing);
  first.send(R"({"id":3,"method":"app.info"})");
  // Although `first` stayed connected and was the earliest page of all, it does not regain editing
  // when the editor leaves.
  EXPECT_EQ(first.next(5)["error"]["key"], "connection.elsewhereTitle");
}

TEST_F(WebServerTest, ShuttingDownClosesEveryBridgeAsGoingAwayAndAcceptsNoNewOne) {
  SocketClient page(host(), "token=test-token-0123456789");
  ASSERT_TRUE(page.connect());
  server.closeBridges();
  // The close handshake needs the main loop, so the code is waited for; it is 0 until then.
  ASSERT_TRUE(SocketClient::until([&] { return page.closeCode != 0; }));
  EXPECT_EQ(page.closeCode, SOUP_WEBSOCKET_CLOSE_GOING_AWAY);
  // The token and origin are both right, so 503 rather than 403 shows that the server refuses
  // because it is stopping.
  EXPECT_EQ(statusOf(upgrade("/bridge?token=test-token-0123456789", "http://" + host())), 503);
}

TEST_F(WebServerTest, TheOfflineWorkerAndThePagesCarryTheBuildId) {
  const std::string id = server.buildId();
  // The expected id is computed from the same resource table the server reads, so the test holds
  // whatever files are embedded.
  EXPECT_EQ(id, contentBuildId(content.table(), "0"));
  const std::string worker = get("/sw.js", "Cookie: " + server.tokenCookieName() + "=test-token-0123456789\r\n");
  ASSERT_EQ(statusOf(worker), 200);
  // The browser must ask again before using a stored worker script, or it could go on running an
  // older build's worker.
  EXPECT_NE(worker.find("Cache-Control: no-cache"), std::string::npos);
  const std::string page = get("/?token=test-token-0123456789", "");
  // The trailing line break makes the match cover the whole header value, not just its beginning.
  EXPECT_NE(page.find(std::string(kBuildIdHeader) + ": " + id + "\r\n"), std::string::npos);
  // The worker names its cache after the build, with no placeholder left.
  const std::string whole = exchange(server.port(), "GET /sw.js?token=test-token-0123456789 HTTP/1.1\r\nHost: " +
                                                        host() + "\r\nConnection: close\r\n\r\n",
                                     true);
  // This line is in the body, so the exchange above asks for the whole response instead of
  // stopping after the headers.
  EXPECT_NE(whole.find("const BUILD_ID = \"" + id + "\";"), std::string::npos);
  EXPECT_EQ(whole.find(kBuildIdPlaceholder), std::string::npos);
}

TEST(BuildId, FollowsTheVersionAndEveryByteOfTheContent) {
  // Builds a small table in which only the content of /app.js varies, so a changed id can come
  // only from those bytes or from the version.
  auto table = [](std::string app) {
    return ResourceTable::fromBytes({{"/app.js", std::move(app)}, {"/index.html", "<p>"}});
  };
  const std::string a = contentBuildId(table("one"), "1.0.9");
  EXPECT_TRUE(a.starts_with("1.0.9-")) << a;
  // "1.0.9-" has 6 characters and the shortened digest 16, so the id is 22 long.
  EXPECT_EQ(a.size(), std::string("1.0.9-").size() + 16);
  // Equal input must give an equal id, or a restart of the same build would make browsers drop
  // files that are still current.
  EXPECT_EQ(a, contentBuildId(table("one"), "1.0.9"));
  EXPECT_NE(a, contentBuildId(table("two"), "1.0.9"));
  EXPECT_NE(a, contentBuildId(table("one"), "1.1.0"));
  // Bytes moved from one resource to the next are another build.
  EXPECT_NE(contentBuildId(ResourceTable::fromBytes({{"/a", "xy"}, {"/b", "z"}}), "1"),
            contentBuildId(ResourceTable::fromBytes({{"/a", "x"}, {"/b", "yz"}}), "1"));
}

// The token goes into an address and a cookie as it is, so it may hold only characters that need
// no escaping in either. Two calls must differ, as each run relies on having a token of its own.
TEST(WebToken, IsFreshAndUrlSafe) {
  const std::string a = generateWebToken(), b = generateWebToken();
  EXPECT_EQ(a.size(), 43u);
  EXPECT_NE(a, b);
  for (char c : a) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << a;
}

}  // namespace
}  // namespace penlore::host
