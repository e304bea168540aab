#pragma once
// Asynchronous HTTP for every part of the program that talks to a server (backend client,
// assistant, feedback form). `Http` runs libsoup 3 on a worker thread of its own, so no request
// ever blocks the caller's loop; every completion is posted back through the caller's
// Scheduler. Code above this layer talks to `HttpTransport`, so tests can put a scripted
// transport in its place.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/async.h"
#include "common/scheduler.h"

namespace penlore::common {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Time limit of a request that names none of its own.
inline constexpr Millis kDefaultHttpTimeoutMs = 30000;
// Largest answer body accepted by default; a longer answer fails instead of filling memory.
inline constexpr std::size_t kMaxHttpResponseBytes = 256u * 1024 * 1024;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;         // sent when not empty (or when the method is POST, PUT or PATCH)
  std::string contentType;  // Content-Type of the body; "application/json" when empty
  Millis timeoutMs = 0;     // 0: the client's default limit
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;

  // Value of the first header called `name` (compared without regard to case).
  std::optional<std::string> header(std::string_view name) const;
  bool successful() const { return status >= 200 && status < 300; }
};

// Error codes of failed requests (Error::code), for callers that treat them differently.
inline constexpr const char* kHttpTimeoutCode = "timeout";
inline constexpr const char* kHttpNetworkCode = "network";
inline constexpr const char* kHttpInvalidRequestCode = "invalid-request";

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends the request. `done` is called exactly once on the scheduler's thread: with the
  // response for any HTTP status, or with a failure when no answer came (bad address, network
  // error, body too large, time limit reached: code kHttpTimeoutCode).
  virtual void send(HttpRequest request, Completion<HttpResponse> done) = 0;
};

struct HttpOptions {
  Millis defaultTimeoutMs = kDefaultHttpTimeoutMs;
  std::size_t maxResponseBytes = kMaxHttpResponseBytes;
  std::string userAgent = "Penlore/1.0.9";
};

class Http final : public HttpTransport {
 public:
  explicit Http(Scheduler& scheduler, HttpOptions options = {});
  // Stops the worker. Requests still running are abandoned; their completions are not called.
  ~Http() override;
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  void send(HttpRequest request, Completion<HttpResponse> done) override;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// Percent-encodes text for use inside a URL query value or path segment (RFC 3986 unreserved
// characters stay as they are).
std::string urlEncode(std::string_view text);

}  // namespace penlore::common
