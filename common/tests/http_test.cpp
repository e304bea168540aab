/*
 * Runs the HTTP client against a real libsoup server in the same process, over the loopback
 * interface. TestServer owns a thread with its own GLib context; a request is recorded there and
 * then answered by the test's handler. The client's completions go through a scheduler, so the
 * test thread has to pump that scheduler, with pumpUntil or by iterating a GLib context, before a
 * result appears. Handlers run on the server's thread, while completions are expected on the
 * test's own.
 */
#include "common/http.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace penlore::common {
namespace {

// A small libsoup server on a thread of its own, answering with a handler the test gives.
class TestServer {
 public:
  // What the server saw of one request, copied into strings so that it outlives the libsoup
  // message. A missing query, content type or X-Test header is stored as an empty string.
  struct Seen {
    std::string method, path, query, body, contentType, customHeader;
  };
  // What a handler wants sent back. The defaults give a 200 with an empty body, no extra header
  // and a declared length.
  struct Answer {
    int status = 200;
    std::string body;
    std::string headerName, headerValue;
    bool never = false;  // keep the request open until the server stops
    bool chunked = false;  // no Content-Length: the size shows only while reading
  };
  using Handler = std::function<Answer(const Seen&)>;

  // Starts the thread and blocks until the server listens, since url() needs the port that is only
  // known then.
  explicit TestServer(Handler handler) : handler_(std::move(handler)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    thread_ = std::thread([&] {
      // libsoup attaches its sockets to the thread's default context, so this has to come before
      // the server starts listening. Otherwise the loop below would not serve them.
      g_main_context_push_thread_default(context_);
      server_ = soup_server_new(nullptr, nullptr);
      soup_server_add_handler(server_, nullptr, &TestServer::onRequest, this, nullptr);
      GError* error = nullptr;
      // Port 0 lets the system choose a free port, so tests running side by side do not collide.
      // The chosen number is read back from the server's URIs.
      soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
      GSList* uris = soup_server_get_uris(server_);
      port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      {
        std::lock_guard lock(mutex);
        ready = true;
      }
      cv.notify_one();
      g_main_loop_run(loop_);
      // The server is stopped and released on the thread that created it, once the loop has ended
      // and before its context is popped.
      soup_server_disconnect(server_);
      g_object_unref(server_);
      g_main_context_pop_thread_default(context_);
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return ready; });
  }

  ~TestServer() {
    // The quit request is sent as a source on the server's context, so it runs inside the loop. A
    // direct g_main_loop_quit() made before the thread reached g_main_loop_run() would be lost,
    // and join() would then wait forever.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
        loop_, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
    // The thread uses the loop and the context until it ends, so both are released only after the
    // join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Returns a copy taken under the lock, because the server's thread may be adding a request at
  // the same time.
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // libsoup calls this on the server's thread once the request body has been read.
  static void onRequest(SoupServer*, SoupServerMessage* message, const char* path,
                        GHashTable*, gpointer data) {
    auto* self = static_cast<TestServer*>(data);
    Seen seen;
    seen.method = soup_server_message_get_method(message);
    seen.path = path;
    const char* query = g_uri_get_query(soup_server_message_get_uri(message));
    seen.query = query ? query : "";
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // GLib may give a null pointer for an empty body; the empty string then stands in, with size
    // 0.
    seen.body.assign(text ? text : "", size);
    g_bytes_unref(bytes);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    const char* type = soup_message_headers_get_content_type(headers, nullptr);
    seen.contentType = type ? type : "";
    const char* custom = soup_message_headers_get_one(headers, "X-Test");
    seen.customHeader = custom ? custom : "";
    {
      std::lock_guard lock(self->mutex_);
      // Recorded before the handler runs, so a request that is left without an answer still shows
      // up in seen().
      self->seen_.push_back(seen);
    }
    Answer answer = self->handler_(seen);
    if (answer.never) {
      // Pausing stops libsoup from sending a response when this callback returns, so the client
      // keeps waiting.
      soup_server_message_pause(message);
      return;
    }
    if (!answer.headerName.empty()) {
      soup_message_headers_append(soup_server_message_get_response_headers(message),
                                  answer.headerName.c_str(), answer.headerValue.c_str());
    }
    if (answer.chunked) {
      // With chunked encoding no Content-Length is sent, so the client cannot reject the body by
      // its headers and has to count while reading.
      soup_message_headers_set_encoding(soup_server_message_get_response_headers(message),
                                        SOUP_ENCODING_CHUNKED);
    }
    soup_server_message_set_status(message, answer.status, nullptr);
    // libsoup sends the body after this function has returned and `answer` is gone, so it must
    // take its own copy.
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY,
                                     answer.body.data(), answer.body.size());
    // Marks the end of the chunks, so that the client can tell the body is whole.
    if (answer.chunked) soup_message_body_complete(soup_server_message_get_response_body(message));
  }

  Handler handler_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::thread thread_;
  // Guards seen_, which the server's thread fills and the test's thread reads.
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

// Runs posted completions until `done` holds, for at most a few seconds of real time (the
// answers come from a real socket, so there is no clock to advance).
bool pumpUntil(ManualScheduler& clock, const std::function<bool()>& done) {
  // Ten seconds is only the limit for a failing run; a passing one returns as soon as `done`
  // holds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Runs posted work without moving the clock. A timer set on this clock for a later time would
    // therefore not fire here, and a request's time limit has to be measured in real time.
    clock.runPending();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// One server covers both halves of the test: its handler answers a POST with 201 and other methods
// with 404.
TEST(Http, SendsMethodHeadersAndBodyAndDeliversTheAnswerOnTheSchedulerThread) {
  TestServer server([](const TestServer::Seen& seen) {
    TestServer::Answer answer;
    answer.status = seen.method == "POST" ? 201 : 404;
    answer.body = "{\"echo\":\"" + seen.body + "\"}";
    answer.headerName = "X-Answer";
    answer.headerValue = "yes";
    return answer;
  });
  ManualScheduler clock;
  Http http(clock);
  std::optional<Result<HttpResponse>> got;
  std::thread::id calledOn;
  HttpRequest request;
  request.method = "POST";
  // The encoded value must survive the trip unchanged: the space becomes %20, the slash %2F, and é
  // its two UTF-8 bytes, %C3%A9.
  request.url = server.url("/rest/v1/rpc/thing?a=" + urlEncode("x y/é"));
  request.headers = {{"X-Test", "value-1"}};
  request.body = "hello";
  http.send(request, [&](Result<HttpResponse> result) {
    calledOn = std::this_thread::get_id();
    got = std::move(result);
  });
  ASSERT_TRUE(pumpUntil(clock, [&] { return got.has_value(); }));
  // The completion must run on the thread that pumps the scheduler, not on one that does the
  // network work.
  EXPECT_EQ(calledOn, std::this_thread::get_id());
  ASSERT_TRUE(got->ok()) << got->errorMessage();
  EXPECT_EQ((*got)->status, 201);
  EXPECT_EQ((*got)->body, "{\"echo\":\"hello\"}");
  // The server sent the name as X-Answer; finding it in lower case shows that the lookup ignores
  // case.
  EXPECT_EQ((*got)->header("x-answer").value_or(""), "yes");

  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/rest/v1/rpc/thing");
  EXPECT_EQ(seen[0].query, "a=x%20y%2F%C3%A9");
  // The test sets no content type, so this one has to come from the client's side.
  EXPECT_EQ(seen[0].contentType, "application/json");
  EXPECT_EQ(seen[0].customHeader, "value-1");

  // A status outside 2xx is an answer, not a failure.
  got.reset();
  http.send(HttpRequest{"GET", server.url("/missing")}, [&](Result<HttpResponse> result) {
    got = std::move(result);
  });
  ASSERT_TRUE(pumpUntil(clock, [&] { return got.has_value(); }));
  ASSERT_TRUE(got->ok());
  EXPECT_EQ((*got)->status, 404);
  EXPECT_FALSE((*got)->successful());
}

// Each case must end in an error with its own code, since callers tell failures apart by the code
// and not by the text.
TEST(Http, FailuresCarryTheirKind) {
  TestServer server([](const TestServer::Seen&) {
    TestServer::Answer answer;
    answer.never = true;
    return answer;
  });
  ManualScheduler clock;
  Http http(clock);

  struct Case {
    const char* name;
    std::string url;
    Millis timeout;
    const char* code;
  };
  // A port that was just free: nothing listens there.
  std::string closedPort;
  {
    // A second server takes a free port and gives it back at the end of this block, which leaves
    // an address that refuses connections.
    TestServer closed([](const TestServer::Seen&) { return TestServer::Answer{}; });
    closedPort = closed.url("/");
  }
  // Only the silent server gets a time limit, 80 ms, because nothing else would end that request.
  // The others pass 0 and must fail by themselves.
  std::vector<Case> cases = {
      {"silent server", server.url("/slow"), 80, kHttpTimeoutCode},
      {"refused", closedPort, 0, kHttpNetworkCode},
      {"not a web address", "ftp://example.com/x", 0, kHttpInvalidRequestCode},
      {"garbage", "::not a url::", 0, kHttpInvalidRequestCode},
  };
  for (const auto& c : cases) {
    std::optional<Result<HttpResponse>> got;
    HttpRequest request;
    request.url = c.url;
    request.timeoutMs = c.timeout;
    http.send(request, [&](Result<HttpResponse> result) { got = std::move(result); });
    ASSERT_TRUE(pumpUntil(clock, [&] { return got.has_value(); })) << c.name;
    ASSERT_FALSE(got->ok()) << c.name;
    EXPECT_EQ(got->error().code, c.code) << c.name << ": " << got->errorMessage();
  }
}

// The limit is inclusive: with 100 allowed, a body of 100 bytes passes and one of 101 fails. Both
// sizes are sent with a declared length and chunked, as the excess shows at different moments.
TEST(Http, AnswersLargerThanTheLimitFail) {
  TestServer server([](const TestServer::Seen& seen) {
    TestServer::Answer answer;
    // The path comes without the query, so "/100?chunked" also gets 100 bytes.
    answer.body = std::string(seen.path == "/100" ? 100 : 101, 'x');
    answer.chunked = seen.query == "chunked";
    return answer;
  });
  ManualScheduler clock;
  HttpOptions options;
  options.maxResponseBytes = 100;
  Http http(clock, options);
  for (const char* path : {"/100", "/101", "/100?chunked", "/101?chunked"}) {
    std::optional<Result<HttpResponse>> got;
    http.send(HttpRequest{"GET", server.url(path)}, [&](Result<HttpResponse> r) { got = std::move(r); });
    ASSERT_TRUE(pumpUntil(clock, [&] { return got.has_value(); })) << path;
    // rfind() with position 0 only matches at the start, so this asks whether the path begins with
    // "/100".
    if (std::string(path).rfind("/100", 0) == 0) {
      ASSERT_TRUE(got->ok()) << path << ": " << got->errorMessage();
      EXPECT_EQ((*got)->body.size(), 100u);
    } else {
      ASSERT_FALSE(got->ok()) << path;
      EXPECT_EQ(got->errorMessage(), "Response larger than 100 bytes");
    }
  }
}

// Repeats the threading check with the scheduler the application uses, where completions arrive
// through a GLib main context.
TEST(Http, CompletesOnTheGLibMainContextOfTheApplication) {
  TestServer server([](const TestServer::Seen&) { return TestServer::Answer{200, "{}"}; });
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  {
    // The block destroys the client first and then the scheduler, both before the context they use
    // is popped and released.
    GLibScheduler scheduler(context);
    Http http(scheduler);
    std::optional<Result<HttpResponse>> got;
    std::thread::id calledOn;
    http.send(HttpRequest{"GET", server.url("/auth/v1/health")}, [&](Result<HttpResponse> r) {
      calledOn = std::this_thread::get_id();
      got = std::move(r);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!got && std::chrono::steady_clock::now() < deadline) {
      // The iteration does not block, so the deadline is still checked when no answer comes.
      g_main_context_iteration(context, FALSE);
      if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->ok());
    EXPECT_EQ(calledOn, std::this_thread::get_id());
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

// The callback captures locals by reference, as callers' callbacks often do, so a call after the
// client is gone could reach dead objects.
TEST(Http, DestroyingTheClientAbandonsRunningRequestsWithoutCallingThem) {
  TestServer server([](const TestServer::Seen&) {
    TestServer::Answer answer;
    answer.never = true;
    return answer;
  });
  ManualScheduler clock;
  bool called = false;
  {
    Http http(clock);
    http.send(HttpRequest{"GET", server.url("/never")},
              [&](Result<HttpResponse>) { called = true; });
    // Waits until the server has the request, so that the client is destroyed with a request under
    // way and not merely queued.
    ASSERT_TRUE(pumpUntil(clock, [&] { return !server.seen().empty(); }));
  }
  // Runs whatever was posted before or during the destruction; a completion that slipped through
  // would set `called` here.
  clock.runPending();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace penlore::common
