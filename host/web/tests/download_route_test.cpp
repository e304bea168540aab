// The download route through the real server: an offered export is served once, only with the
// run's token, as an attachment under its name; afterwards, and for any name never offered, 404.

#include "host/web/download_route.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "common/log.h"
#include "host/embedded_content.h"
#include "host/resource_table.h"
#include "host/web/web_server.h"
#include "interchange/download_offers.h"
#include "workspace/app.h"

namespace penlore::host {
namespace {

// One whole HTTP exchange on a thread of its own while the test's main loop serves it.
std::string exchange(std::uint16_t port, const std::string& request) {
  // Set by the client thread as its last step. The test thread turns the main loop until then,
  // because the server answers on that loop and a blocking recv here would stall it.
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
      // Bounds each recv to five seconds, so a server that never closes the connection fails the
      // test instead of hanging it.
      timeval timeout{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      char buffer[65536];
      for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed the connection, which the "Connection: close" request
        // header asks for; a negative value is an error or the timeout. Either way the caller gets
        // what arrived so far.
        if (n <= 0) break;
        response.append(buffer, static_cast<std::size_t>(n));
      }
    }
    ::close(fd);
    done = true;
  });
  while (!done) g_main_context_iteration(nullptr, FALSE), std::this_thread::yield();
  // The response is read only after the join, so the two threads never use it at the same time.
  client.join();
  return response;
}

// In "HTTP/1.1 200" the status starts at offset 9 and ends at 12. A shorter response, such as the
// empty one left by a failed connect, gives 0.
int statusOf(const std::string& response) {
  return response.size() < 12 ? 0 : std::atoi(response.substr(9, 3).c_str());
}

std::string headerOf(const std::string& response, const std::string& name) {
  const std::string head = response.substr(0, response.find("\r\n\r\n"));
  // The search runs on a lowercase copy because header names ignore case. Lowercasing keeps the
  // length, so a position found there also fits `head`, from which the value is returned with its
  // case intact.
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading line break ties the match to the start of a header line, so a name inside another
  // header's value or name is not taken.
  std::string key = "\r\n" + name + ":";
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find(key);
  if (at == std::string::npos) return {};
  const std::size_t start = head.find_first_not_of(' ', at + key.size());
  // For the last header no line break follows, as `head` was cut before the blank line; the count
  // is then huge and substr stops at the end.
  return head.substr(start, head.find("\r\n", start) - start);
}

std::string bodyOf(const std::string& response) {
  const std::size_t at = response.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : response.substr(at + 4);
}

// Runs a real server on a free port with a fixed token and hands it the same offers object the
// tests fill. The members are built in declaration order, since content, server and offers come
// after the app that server and offers need.
class DownloadRouteTest : public ::testing::Test {
 protected:
  DownloadRouteTest()
      : app(std::make_unique<common::GLibScheduler>()),
        content(ResourceTable::embedded(), {}),
        server(app, content, WebServerOptions{0, "test-token-0123456789", {}}),
        offers(std::make_shared<interchange::DownloadOffers>(app.scheduler())) {
    server.serveDownloads(offers);
  }
  // Starting here rather than in the constructor lets a failed start abort the test, because
  // ASSERT macros need a function that returns void.
  void SetUp() override { ASSERT_TRUE(server.start().ok()); }

  std::string request(const std::string& method, const std::string& path, bool withToken = true) {
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const std::string cookie =
        withToken ? "Cookie: " + server.tokenCookieName() + "=test-token-0123456789\r\n" : "";
    return exchange(server.port(), method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" +
                                       cookie + "Connection: close\r\n\r\n");
  }

  common::LogCapture logs;
  workspace::App app;
  EmbeddedContent content;
  WebServer server;
  std::shared_ptr<interchange::DownloadOffers> offers;
};

TEST_F(DownloadRouteTest, AnOfferedFileIsServedOnceWithTheTokenAsAnAttachment) {
  // The length is given because the text holds a null byte, at which a plain literal would end: 8
  // + 1 + 1 + 1 + 7 = 18 bytes.
  const std::string bytes = std::string("%PDF-1.5\n\0\xFF binary", 18);
  const std::string path = offers->offer({"Café Night.pdf", "application/pdf", bytes});

  // Without the token nothing is served, and the offer stays.
  EXPECT_EQ(statusOf(request("GET", path, false)), 403);
  // HEAD tells what is there without using it up.
  const std::string head = request("HEAD", path);
  EXPECT_EQ(statusOf(head), 200);
  EXPECT_EQ(headerOf(head, "Content-Type"), "application/pdf");

  // A 200 here also proves that the refused GET and the HEAD before it left the offer in place.
  const std::string got = request("GET", path);
  ASSERT_EQ(statusOf(got), 200) << got.substr(0, 200);
  EXPECT_EQ(bodyOf(got), bytes);
  EXPECT_EQ(headerOf(got, "Content-Type"), "application/pdf");
  EXPECT_EQ(headerOf(got, "Content-Disposition"),
            "attachment; filename=\"Caf__ Night.pdf\"; filename*=UTF-8''Caf%C3%A9%20Night.pdf");
  EXPECT_EQ(headerOf(got, "Cache-Control"), "no-store");
  EXPECT_EQ(headerOf(got, "X-Content-Type-Options"), "nosniff");

  // Once only; a name never offered is not found either.
  EXPECT_EQ(statusOf(request("GET", path)), 404);
  EXPECT_EQ(statusOf(request("GET", "/download/" + interchange::unguessableName())), 404);
  EXPECT_EQ(statusOf(request("GET", "/download/")), 404);
  EXPECT_EQ(offers->size(), 0u);
}

TEST(AttachmentDisposition, NamesAreQuotedSafelyAndGivenExactlyEncoded) {
  EXPECT_EQ(attachmentDisposition("Pilot.fountain"),
            "attachment; filename=\"Pilot.fountain\"; filename*=UTF-8''Pilot.fountain");
  // The semicolon stays as it is inside the quotes, where it ends nothing, but becomes %3B in the
  // unquoted form.
  EXPECT_EQ(attachmentDisposition("a \"b\" \\c %d;e.fdx"),
            "attachment; filename=\"a _b_ _c _d;e.fdx\"; "
            "filename*=UTF-8''a%20%22b%22%20%5Cc%20%25d%3Be.fdx");
  // Four Cyrillic letters of two bytes each give eight underscores and eight percent escapes.
  EXPECT_EQ(attachmentDisposition("\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C.pdf"),
            "attachment; filename=\"________.pdf\"; filename*=UTF-8''%D0%9D%D0%BE%D1%87%D1%8C.pdf");
}

}  // namespace
}  // namespace penlore::host
