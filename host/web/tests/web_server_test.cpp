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
#include "host/resource_table.h"
#include "workspace/app.h"

namespace penlore::host {
namespace {

using nlohmann::json;

// One raw HTTP exchange on a thread of its own while the test's main loop serves it, so the
// request can carry exactly the headers a hostile page or a rebinding DNS name would send.
std::string exchange(std::uint16_t port, const std::string& request) {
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
      timeval timeout{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      char buffer[65536];
      // The status line and headers are all that the checks below read.
      while (response.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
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
  if (response.size() < 12) return 0;
  return std::atoi(response.substr(9, 3).c_str());
}

class WebServerTest : public ::testing::Test {
 protected:
  WebServerTest()
      : app(std::make_unique<common::GLibScheduler>()),
        content(ResourceTable::embedded(), {}),
        server(app, content, WebServerOptions{0, "test-token-0123456789", {}}) {
    app.registerCommand("app.info", "", [](const json&, common::Completion<json> done) {
      done(json{{"name", "Penlore"}});
    });
  }

  void SetUp() override { ASSERT_TRUE(server.start().ok()); }

  std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }

  std::string get(const std::string& target, const std::string& extraHeaders, const char* hostHeader = nullptr,
                  const char* method = "GET") {
    return exchange(server.port(), std::string(method) + " " + target + " HTTP/1.1\r\nHost: " +
                                       (hostHeader ? hostHeader : host()) + "\r\n" + extraHeaders +
                                       "Connection: close\r\n\r\n");
  }

  std::string upgrade(const std::string& target, const std::string& origin) {
    return get(target,
               (origin.empty() ? "" : "Origin: " + origin + "\r\n") +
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
  struct Case {
    const char* name;
    std::string target;
    std::string headers;
    std::string hostHeader;
    const char* method;
    int status;
  } cases[] = {
      {"token in the address", "/?token=test-token-0123456789", "", host(), "GET", 200},
      {"token as the cookie", "/app.css", "Cookie: penlore_token=test-token-0123456789\r\n", host(), "GET", 200},
      {"localhost names this server too", "/?token=test-token-0123456789", "", "localhost:" + port, "GET", 200},
      {"no token", "/", "", host(), "GET", 403},
      {"wrong token", "/?token=test-token-0123456788", "", host(), "GET", 403},
      {"token prefix", "/?token=test-token", "", host(), "GET", 403},
      {"wrong cookie", "/", "Cookie: penlore_token=nope\r\n", host(), "GET", 403},
      {"foreign Host (DNS rebinding)", "/?token=test-token-0123456789", "", "evil.example:" + port, "GET", 403},
      {"Host on another port", "/?token=test-token-0123456789", "", "127.0.0.1:1", "GET", 403},
      {"foreign Origin", "/?token=test-token-0123456789", "Origin: http://evil.example\r\n", host(), "GET", 403},
      {"own Origin", "/?token=test-token-0123456789", "Origin: " + own + "\r\n", host(), "GET", 200},
      {"POST", "/?token=test-token-0123456789", "Content-Length: 0\r\n", host(), "POST", 405},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statusOf(get(c.target, c.headers, c.hostHeader.c_str(), c.method)), c.status) << c.name;
  }
}

TEST_F(WebServerTest, FirstPageLoadSetsAStrictHttpOnlyCookieAndThePolicy) {
  const std::string response = get("/?token=test-token-0123456789", "");
  ASSERT_EQ(statusOf(response), 200);
  EXPECT_NE(response.find("Set-Cookie: penlore_token=test-token-0123456789; Path=/; HttpOnly; SameSite=Strict"),
            std::string::npos);
  EXPECT_NE(response.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
  EXPECT_NE(response.find("ws://" + host()), std::string::npos);
  EXPECT_NE(response.find("Referrer-Policy: no-referrer"), std::string::npos);
  // A page loaded by cookie sets no new cookie.
  const std::string again = get("/auth/callback", "Cookie: penlore_token=test-token-0123456789\r\n");
  EXPECT_EQ(statusOf(again), 200);
  EXPECT_EQ(again.find("Set-Cookie"), std::string::npos);
}

TEST_F(WebServerTest, BridgeSocketNeedsItsOwnOriginAndTheToken) {
  const std::string own = "http://" + host();
  EXPECT_EQ(statusOf(upgrade("/bridge?token=test-token-0123456789", "http://evil.example")), 403);
  EXPECT_EQ(statusOf(upgrade("/bridge?token=test-token-0123456789", "")), 403);
  EXPECT_EQ(statusOf(upgrade("/bridge?token=wrong", own)), 403);
  EXPECT_EQ(statusOf(upgrade("/bridge?token=test-token-0123456789", own)), 101);
  EXPECT_TRUE(logs.contains("[WebHost] Refused a bridge connection"));
}

TEST_F(WebServerTest, BridgeRoundTripOverTheSocket) {
  SoupSession* session = soup_session_new();
  const std::string url = "ws://" + host() + "/bridge?token=test-token-0123456789";
  SoupMessage* message = soup_message_new("GET", url.c_str());
  soup_message_headers_replace(soup_message_get_request_headers(message), "Origin",
                               ("http://" + host()).c_str());
  struct State {
    SoupWebsocketConnection* socket = nullptr;
    std::vector<std::string> received;
    bool failed = false;
  } state;
  soup_session_websocket_connect_async(
      session, message, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<State*>(data);
        s->socket = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
        if (!s->socket) {
          s->failed = true;
          return;
        }
        g_signal_connect(s->socket, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer d) {
                           gsize size = 0;
                           const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                           static_cast<State*>(d)->received.emplace_back(text, size);
                         }),
                         s);
        soup_websocket_connection_send_text(s->socket, R"({"id":1,"method":"app.info"})");
        soup_websocket_connection_send_text(s->socket, "garbage");
        soup_websocket_connection_send_text(s->socket, R"({"id":2,"method":"app.info"})");
      },
      &state);
  const gint64 deadline = g_get_monotonic_time() + 5 * G_TIME_SPAN_SECOND;
  while (!state.failed && state.received.size() < 3 && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  ASSERT_FALSE(state.failed);
  ASSERT_EQ(state.received.size(), 3u);
  EXPECT_EQ(json::parse(state.received[0]), json::parse(R"({"id":1,"result":{"name":"Penlore"}})"));
  EXPECT_TRUE(json::parse(state.received[1]).contains("error"));
  EXPECT_EQ(json::parse(state.received[2])["id"], 2);  // the bad message ended nothing
  EXPECT_EQ(server.connectionCount(), 1u);
  app.emit("toast", json{{"type", "info"}});
  while (state.received.size() < 4 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(state.received.size(), 4u);
  EXPECT_EQ(json::parse(state.received[3])["event"], "toast");
  soup_websocket_connection_close(state.socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  while (server.connectionCount() > 0 && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(server.connectionCount(), 0u);
  g_object_unref(state.socket);
  g_object_unref(message);
  g_object_unref(session);
}

TEST(WebToken, IsFreshAndUrlSafe) {
  const std::string a = generateWebToken(), b = generateWebToken();
  EXPECT_EQ(a.size(), 43u);
  EXPECT_NE(a, b);
  for (char c : a) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << a;
}

}  // namespace
}  // namespace penlore::host
