/*
 * Runs an HTTP server on loopback and hands its requests to the auth, REST, feedback, mail and
 * model proxy code. Each message first meets Handlers::early, which refuses a declared size over
 * the limit or attaches a BodyCollector, and then Handlers::full, which turns it into an
 * HttpRequest. route() answers at once, while a model request goes through answerLater() and
 * routeLater() with the message paused until its reply comes. listen() opens the port and replaces
 * the auth service by one that knows the real address.
 */
#include "backend/devserver/dev_server.h"

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>

#include "backend/devserver/database.h"
#include "common/json.h"
#include "common/log.h"

namespace penlore::backend {

using nlohmann::json;

namespace {

// The hint is left out of the body when empty, not sent as null.
HttpResponse gatewayError(int status, const std::string& message, const std::string& hint = {}) {
  json body = {{"message", message}};
  if (!hint.empty()) body["hint"] = hint;
  return HttpResponse::json(status, body);
}

// Unlike gatewayError(), this sends all four fields, with null for the unused ones, which is the
// error shape of PostgREST.
HttpResponse restAuthError(const std::string& code, const std::string& message) {
  return HttpResponse::json(401, json{{"code", code}, {"details", nullptr}, {"hint", nullptr}, {"message", message}});
}

// Called by libsoup once per header line. Names are lowered because lookups such as
// header("apikey") use lower case. A repeated header is joined: two lines with "a" and "b" become
// "a, b".
void collectHeader(const char* name, const char* value, gpointer data) {
  auto& headers = *static_cast<std::map<std::string, std::string>*>(data);
  std::string key(name);
  for (auto& c : key) c = static_cast<char>(g_ascii_tolower(c));
  auto [it, inserted] = headers.emplace(key, value);
  if (!inserted) it->second += std::string(", ") + value;
}

// Applied to error replies as well, because a browser hides a reply without
// Access-Control-Allow-Origin from the page. A new request header used by a browser client has to
// be added to the list here, or its preflight fails.
void addCors(SoupMessageHeaders* headers) {
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_replace(headers, "Access-Control-Allow-Headers",
                               "authorization, x-client-info, apikey, content-type, prefer, accept, "
                               "accept-profile, content-profile, x-supabase-api-version");
  soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
}

HttpResponse tooLarge() { return gatewayError(413, "Request size limit exceeded"); }

void applyResponse(SoupServerMessage* message, const HttpResponse& response) {
  soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  addCors(headers);
  // Appended rather than replaced, so a response may carry the same header name more than once.
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // libsoup takes its own copy of the bytes, since the response object can be gone before they are
  // written to the socket.
  if (!response.body.empty() || !response.contentType.empty())
    soup_server_message_set_response(message, response.contentType.empty() ? nullptr : response.contentType.c_str(),
                                     SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

// The body of a request as it arrives, kept only up to the size limit, so a huge upload
// (with or without Content-Length) never fills memory.
struct BodyCollector {
  std::string bytes;
  std::size_t limit = 0;
  bool overflow = false;

  static void gotChunk(SoupServerMessage*, GBytes* chunk, gpointer data) {
    auto* self = static_cast<BodyCollector*>(data);
    // Once over the limit, later chunks are dropped too, even one that would fit into the emptied
    // buffer.
    if (self->overflow) return;
    gsize size = 0;
    const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    // Tested before appending, so the buffer stays within the limit: with a limit of 10 and 8
    // bytes held, a chunk of 2 fits and one of 3 sets overflow.
    if (self->bytes.size() + size > self->limit) {
      self->overflow = true;
      self->bytes.clear();
      // clear() alone would keep the capacity allocated.
      self->bytes.shrink_to_fit();
      return;
    }
    self->bytes.append(bytes, size);
  }
};

// The name under which early() hangs the collector on the message and full() finds it again.
constexpr const char* kBodyKey = "penlore-body";

// The time starts in full(), after the body has arrived, so neither the upload nor the configured
// delay is counted. The path is cut to 200 bytes.
void logExchange(const HttpRequest& request, int status, std::chrono::steady_clock::time_point started) {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::string shownPath = request.path.substr(0, 200);
  for (auto& c : shownPath)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';  // one event, one line
  common::logInfo("[Devserver] " + request.method + " " + shownPath + " " + std::to_string(status) + " (" +
                  std::to_string(elapsed.count()) + " ms)");
}

// A request whose answer comes later (a function waiting on its upstream): the message is paused
// until the answer is there.
void answerLater(DevServer* self, SoupServerMessage* message, HttpRequest request,
                 std::chrono::steady_clock::time_point started) {
  // Keeps the message alive until the callback has unpaused it. The callback gives this reference
  // back, so it must run exactly once.
  g_object_ref(message);
  soup_server_message_pause(message);
  // Only method and path are kept for the log, so the callback does not hold a second copy of the
  // body.
  HttpRequest shown{request.method, request.path, {}, {}, {}};
  // The callback may run before routeLater() returns, for example on a refused key, so the message
  // has to be paused before this call.
  self->routeLater(request, [message, shown, started](HttpResponse response) {
    applyResponse(message, response);
    soup_server_message_unpause(message);
    g_object_unref(message);
    logExchange(shown, response.status, started);
  });
}

struct Handlers {
  // Runs when the headers are in but the body is not. Only a Content-Length request can be judged
  // here; a chunked one passes and is counted by the collector.
  static void early(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
    auto* self = static_cast<DevServer*>(data);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        static_cast<std::size_t>(soup_message_headers_get_content_length(headers)) > self->settings().maxBodyBytes) {
      applyResponse(message, tooLarge());
      // The body has not been read, so the connection is closed rather than reused for a next
      // request.
      soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection", "close");
      return;
    }
    auto* collector = new BodyCollector;
    collector->limit = self->settings().maxBodyBytes;
    // The message now owns the collector and deletes it when the message itself is destroyed.
    g_object_set_data_full(G_OBJECT(message), kBodyKey, collector,
                           [](gpointer pointer) { delete static_cast<BodyCollector*>(pointer); });
    // Without this libsoup would gather the whole body as well, and the limit would no longer
    // bound memory.
    soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
    g_signal_connect(message, "got-chunk", G_CALLBACK(&BodyCollector::gotChunk), collector);
  }

  static void full(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer data) {
    auto* self = static_cast<DevServer*>(data);
    if (soup_server_message_get_status(message) == 413) return;  // refused before the body was read
    auto started = std::chrono::steady_clock::now();
    HttpRequest request;
    request.method = soup_server_message_get_method(message);
    request.path = path ? path : "/";
    if (query) {
      GHashTableIter iter;
      gpointer key = nullptr, value = nullptr;
      g_hash_table_iter_init(&iter, query);
      while (g_hash_table_iter_next(&iter, &key, &value))
        request.query[static_cast<const char*>(key)] = value ? static_cast<const char*>(value) : "";
    }
    soup_message_headers_foreach(soup_server_message_get_request_headers(message), collectHeader, &request.headers);

    HttpResponse response;
    auto* collector = static_cast<BodyCollector*>(g_object_get_data(G_OBJECT(message), kBodyKey));
    // Overflow is tested first, so an oversized model request goes on to the 413 below instead of
    // to the proxy.
    if (!(collector && collector->overflow) && self->answersLater(request)) {
      if (collector) request.body = std::move(collector->bytes);
      answerLater(self, message, std::move(request), started);
      return;
    }
    if (collector && collector->overflow) {
      response = tooLarge();
    } else {
      if (collector) request.body = std::move(collector->bytes);
      response = self->route(request);
    }
    applyResponse(message, response);
    logExchange(request, response.status, started);

    // The response is already set; the pause only holds back its sending. The timer owns a
    // reference to the message, releases it and fires once. Requests handled by answerLater() have
    // returned earlier and are not delayed.
    if (self->settings().delayMs > 0) {
      soup_server_message_pause(message);
      g_timeout_add(static_cast<guint>(self->settings().delayMs),
                    [](gpointer pending) {
                      auto* delayed = static_cast<SoupServerMessage*>(pending);
                      soup_server_message_unpause(delayed);
                      g_object_unref(delayed);
                      return G_SOURCE_REMOVE;
                    },
                    g_object_ref(message));
    }
  }
};

}  // namespace

// The signer and the random generator read settings_, so the class must declare settings_ before
// them: members are initialised in declaration order. A configured seed makes the simulated
// failures repeatable.
DevServer::DevServer(Database& db, ServerSettings settings)
    : db_(db), settings_(std::move(settings)), signer_(settings_.jwtSecret), rest_(db),
      random_(settings_.seed ? *settings_.seed : std::random_device{}()),
      llm_(std::make_unique<LlmProxy>(LlmProxySettings::fromEnvironment())) {
  // Has no outbox yet and carries a provisional issuer until listen() replaces it.
  auth_ = std::make_unique<AuthService>(db_, signer_, settings_.tokenTtlSeconds, "penlore-devserver",
                                        [] { return static_cast<std::int64_t>(std::time(nullptr)); });
  auto feedback = FeedbackServices::create(FeedbackServicesOptions{settings_.antiSpamSquarings});
  // A failure here does not stop the server: feedback_ stays empty and route() then skips it.
  if (feedback) feedback_ = std::move(feedback).value();
  else common::logWarning("[Devserver] No feedback services: " + feedback.errorMessage());
}

DevServer::~DevServer() { close(); }

common::Result<int> DevServer::listen(int port) {
  server_ = soup_server_new("server-header", "penlore-devserver", nullptr);
  soup_server_add_early_handler(server_, nullptr, &Handlers::early, this, nullptr);
  soup_server_add_handler(server_, nullptr, &Handlers::full, this, nullptr);
  GError* error = nullptr;
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
  g_object_unref(loopback);
  gboolean listening = soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0), &error);
  g_object_unref(address);
  if (!listening) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return common::Result<int>::failure("Cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + message);
  }
  // With port 0 the system picks a free port, so the actual one is read back from the listening
  // URI.
  GSList* uris = soup_server_get_uris(server_);
  int actual = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : port;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  baseUrl_ = "http://127.0.0.1:" + std::to_string(actual);
  // The issuer contains the actual port, hence the new service. It starts without an outbox, so
  // setOutbox() has to follow.
  auth_ = std::make_unique<AuthService>(db_, signer_, settings_.tokenTtlSeconds, baseUrl_ + "/auth/v1",
                                        [] { return static_cast<std::int64_t>(std::time(nullptr)); });
  auth_->setOutbox(&outbox_, baseUrl_);
  return actual;
}

void DevServer::close() {
  // Makes a second call harmless, as the destructor calls close() again after an explicit one.
  if (!server_) return;
  soup_server_disconnect(server_);
  g_object_unref(server_);
  server_ = nullptr;
}

// The order of the tests decides who needs a key: preflights, feedback, the mail list and e-mail
// links are answered before refuseKey(), the auth and REST prefixes after it.
HttpResponse DevServer::route(const HttpRequest& request) {
  // Browsers send a preflight without the apikey header's value, so it has to be answered before
  // the key check.
  if (request.method == "OPTIONS") {
    HttpResponse response;
    response.contentType = "text/plain";
    response.body = "ok";
    return response;
  }
  if (feedback_ && FeedbackServices::handles(request.path)) return feedback_->handle(request);
  static const std::string kAuth = "/auth/v1/", kRest = "/rest/v1/", kFunctions = "/functions/v1/";
  // rfind() from position 0 can match only at the start, which makes it a prefix test.
  auto under = [&request](const std::string& prefix) { return request.path.rfind(prefix, 0) == 0; };
  // The e-mails it would have sent (the server listens on loopback only), and their links,
  // which are opened without the key as a mail client would.
  if (request.path == "/mail/messages" && request.method == "GET") return HttpResponse::json(200, outbox_.messages());
  if (request.path == "/auth/v1/verify") {
    if (!db_.ensureConnected()) return gatewayError(503, "Database is not reachable");
    return auth_->handle(request, "verify");
  }
  if (!under(kAuth) && !under(kRest) && !under(kFunctions))
    return gatewayError(404, "no Route matched with those values");

  if (auto refused = refuseKey(request)) return *refused;

  if (under(kAuth)) {
    if (!db_.ensureConnected()) return gatewayError(503, "Database is not reachable");
    return auth_->handle(request, request.path.substr(kAuth.size()));
  }
  if (under(kRest)) return routeRest(request, request.path.substr(kRest.size()));
  return HttpResponse::json(404, json{{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}});
}

// Returns the refusal, or nullopt when the key matches. The header is preferred; the query
// parameter is read only when the header is absent.
std::optional<HttpResponse> DevServer::refuseKey(const HttpRequest& request) const {
  auto key = request.header("apikey");
  if (!key) key = request.queryValue("apikey");
  if (!key) return gatewayError(401, "No API key found in request", "No `apikey` request header or url param was found.");
  if (*key != settings_.publishableKey)
    return gatewayError(401, "Invalid API key", "Double check your Supabase `anon` or `service_role` API key.");
  return std::nullopt;
}

// Matches POST alone, so the preflight for the same path is answered by route().
bool DevServer::answersLater(const HttpRequest& request) const {
  return request.method == "POST" && request.path == "/functions/v1/llm-proxy";
}

// Calls reply itself on each refusal and otherwise hands it to the proxy, so it is passed on once
// per request.
void DevServer::routeLater(const HttpRequest& request, std::function<void(HttpResponse)> reply) {
  if (auto refused = refuseKey(request)) return reply(*refused);
  // Only a signed-in caller may use the model: the publishable key alone is not a session.
  auto token = request.bearerToken();
  if (!token || *token == settings_.publishableKey) return reply(proxyFailure(401, "Not authenticated"));
  auto claims = signer_.verify(*token, static_cast<std::int64_t>(std::time(nullptr)));
  if (!claims) return reply(proxyFailure(401, claims.error().code == "expired" ? "JWT expired" : "Invalid JWT"));
  auto role = claims->find("role");
  // A role that is not a string compares unequal and is refused as well.
  if (role == claims->end() || *role != "authenticated") return reply(proxyFailure(401, "Not authenticated"));
  llm_->handle(request, std::move(reply));
}

void DevServer::setLlmUpstream(const std::string& upstream) {
  // Starts from a copy of the current settings, so all but the upstream carry over to the new
  // proxy.
  LlmProxySettings settings = llm_->settings();
  settings.upstream = upstream;
  llm_ = std::make_unique<LlmProxy>(std::move(settings));
}

HttpResponse DevServer::routeRest(const HttpRequest& request, const std::string& route) {
  // The draw lies in [0, 1): a rate of 1 fails each request, 0.25 about one in four. With a rate
  // of 0 no number is drawn.
  if (settings_.failRate > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < settings_.failRate)
    return HttpResponse::json(500, json{{"code", "PGRST000"}, {"details", "PENLORE_DEVSERVER_FAIL_RATE"},
                                        {"hint", nullptr}, {"message", "Simulated server failure"}});
  RestCaller caller{"anon", R"({"role":"anon"})"};
  auto token = request.bearerToken();
  // The publishable key as bearer token counts as no token, and the caller stays "anon".
  if (token && *token != settings_.publishableKey) {
    auto claims = signer_.verify(*token, static_cast<std::int64_t>(std::time(nullptr)));
    if (!claims) {
      if (claims.error().code == "expired") return restAuthError("PGRST303", "JWT expired");
      return restAuthError("PGRST301", "JWSError JWSInvalidSignature: " + claims.errorMessage());
    }
    auto role = claims->find("role");
    // Limits the role names that can reach rest_.handle() to these two.
    if (role == claims->end() || !role->is_string() ||
        (*role != "anon" && *role != "authenticated"))
      return restAuthError("PGRST301", "JWT role is not allowed");
    caller.role = role->get<std::string>();
    caller.claimsJson = common::dumpJson(*claims);
  }
  // Checked last, so a refused token gets its 401 even while the database is down.
  if (!db_.ensureConnected()) return gatewayError(503, "Database is not reachable");
  return rest_.handle(request, route, caller);
}

}  // namespace penlore::backend
