/*
 * Serves the embedded content over HTTP on the IPv4 loopback address and runs one bridge session
 * per WebSocket at /bridge. start registers the handlers and learns the real port, on which the
 * Host check, the origin and the cookie name all depend. Page requests and bridge handshakes both
 * pass through refusalFor; a page then gets its content and perhaps the token cookie, while a
 * handshake goes on to acceptBridge. The connections_ map owns the open sessions, and editing_
 * points at the one entry allowed to edit, or is null. dropConnection clears that pointer before
 * the entry is destroyed.
 */
#include "host/web/web_server.h"

#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstring>

#include "common/log.h"
#include "host/content_security_policy.h"
#include "host/embedded_content.h"
#include "host/web/build_identity.h"
#include "host/web/download_route.h"
#include "workspace/app.h"

namespace penlore::host {

// Holds one reference to the socket, taken in acceptBridge and released by dropConnection or the
// server's destructor. The session has to be destroyed before that release, because its send
// callback keeps the bare socket pointer.
struct WebServer::Connection {
  SoupWebsocketConnection* socket = nullptr;
  std::unique_ptr<BridgeSession> session;
  std::string tab;  // the page's own id; empty when it gave none
};

namespace {

bool sameSecret(const std::string& given, const std::string& expected) {
  // Constant time in the length of the expected token.
  if (given.size() != expected.size()) return false;
  // Differences are gathered with OR and looked at only after the loop, so the time taken does not
  // tell how many leading characters matched.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

// Gives an empty string when there is no query, when it cannot be parsed or when the name is
// absent, so callers cannot tell a missing parameter from an empty one. The table owns its
// strings, hence the copy before it is released.
std::string queryParam(SoupServerMessage* message, const char* name) {
  GUri* uri = soup_server_message_get_uri(message);
  const char* query = uri ? g_uri_get_query(uri) : nullptr;
  if (!query) return {};
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (!params) return {};
  std::string value;
  if (auto* found = static_cast<const char*>(g_hash_table_lookup(params, name))) value = found;
  g_hash_table_unref(params);
  return value;
}

std::string cookieValue(SoupServerMessage* message, const std::string& name) {
  const char* header =
      soup_message_headers_get_list(soup_server_message_get_request_headers(message), "Cookie");
  if (!header) return {};
  GHashTable* cookies = soup_header_parse_semi_param_list(header);
  std::string value;
  if (auto* found = static_cast<const char*>(g_hash_table_lookup(cookies, name.c_str()))) value = found;
  soup_header_free_param_list(cookies);
  return value;
}

// What a held page is answered: the text for logs, the catalogue key for the interface.
constexpr const char* kElsewhereMessage = "Penlore is open in another tab";
constexpr const char* kElsewhereKey = "connection.elsewhereTitle";

// A page's tab id: up to 64 letters, digits, '-' and '_'; anything else counts as none.
std::string tabIdOf(SoupServerMessage* handshake) {
  // Without a handshake message the id is empty, which acceptBridge never matches against the
  // editing page.
  std::string tab = handshake ? queryParam(handshake, "tab") : std::string();
  if (tab.size() > 64) return {};
  for (char c : tab) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return {};
  }
  return tab;
}

// The search resumes after the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty, or the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

void refuse(SoupServerMessage* message, int status, const char* text) {
  soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
  soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text,
                                   std::strlen(text));
}

}  // namespace

// Keeps just the letters and digits of successive nonces, so the token can stand in a URL and in a
// cookie without escaping. With 62 possible characters, 43 of them carry about 256 bits; what the
// last nonce adds beyond 43 is cut off.
std::string generateWebToken() {
  std::string token;
  while (token.size() < 43) {
    for (char c : generateNonce()) {
      if (std::isalnum(static_cast<unsigned char>(c))) token += c;
    }
  }
  return token.substr(0, 43);
}

// The token is read from options_, not from the parameter, which has been moved from by then. This
// relies on options_ being declared before token_ in the class, since members are initialised in
// declaration order.
WebServer::WebServer(workspace::App& app, const EmbeddedContent& content, WebServerOptions options)
    : app_(app),
      content_(content),
      options_(std::move(options)),
      token_(options_.token.empty() ? generateWebToken() : options_.token) {}

WebServer::~WebServer() {
  for (auto& [socket, connection] : connections_) {
    // Disconnecting first keeps a "closed" signal from reaching dropConnection, which would erase
    // from the map while this loop walks it.
    g_signal_handlers_disconnect_by_data(socket, this);
    connection->session.reset();
    if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    }
    g_object_unref(socket);
  }
  connections_.clear();
  if (server_) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
}

// Meaningful only after start has succeeded; until then the port is 0 here, in the address and in
// the cookie name.
std::string WebServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string WebServer::address() const { return origin() + "/?token=" + token_; }

std::string WebServer::tokenCookieName() const { return "penlore_token_" + std::to_string(port_); }

const std::string& WebServer::buildId() const {
  // Computed at the first request for it and kept, so later calls return the same string by
  // reference.
  if (buildId_.empty()) buildId_ = contentBuildId(content_.table(), options_.version);
  return buildId_;
}

void WebServer::closeBridges() {
  // Set before the sockets are closed, so a page that reconnects at once is answered 503 by
  // handleBridgeHandshake. The map entries stay until each socket's "closed" signal leads to
  // dropConnection.
  closing_ = true;
  for (auto& [socket, connection] : connections_) {
    if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    }
  }
}

common::Status WebServer::start() {
  server_ = soup_server_new("server-header", "Penlore", nullptr);
  soup_server_add_handler(
      server_, "/bridge",
      +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
        static_cast<WebServer*>(data)->handleBridgeHandshake(message);
      },
      this, nullptr);
  // The null origin and protocol arguments mean libsoup checks neither, so the Origin rule rests
  // on the plain handler registered above for the same path, which runs first.
  soup_server_add_websocket_handler(
      server_, "/bridge", nullptr, nullptr,
      +[](SoupServer*, SoupServerMessage* handshake, const char*, SoupWebsocketConnection* connection, gpointer data) {
        static_cast<WebServer*>(data)->acceptBridge(handshake, connection);
      },
      this, nullptr);
  // A null path registers the default handler, which gets the requests no more specific handler
  // matches.
  soup_server_add_handler(
      server_, nullptr,
      +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        static_cast<WebServer*>(data)->handleRequest(message, path);
      },
      this, nullptr);

  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, options_.port);
  g_object_unref(loopback);
  GError* error = nullptr;
  const gboolean listening = soup_server_listen(server_, address, SoupServerListenOptions(0), &error);
  g_object_unref(address);
  // On failure server_ stays set and the destructor releases it. The message is copied before the
  // error that owns it is freed.
  if (!listening) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return common::Status::failure("Cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " + text);
  }
  // With port 0 in the options the system picks a free port, so the actual number is read back
  // from the listening address.
  GSList* uris = soup_server_get_uris(server_);
  if (uris) port_ = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return common::Status::success();
}

// Checks run in the order Host, method, Origin, token, and the first failure decides the status.
// The out parameter is written only once the first three have passed, so callers must initialise
// it to false.
int WebServer::refusalFor(SoupServerMessage* message, bool webSocket, bool* tokenInQuery, bool tokenless) const {
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const std::string port = std::to_string(port_);
  const char* host = soup_message_headers_get_one(headers, "Host");
  const std::string hostText = host ? host : "";
  if (hostText != "127.0.0.1:" + port && hostText != "localhost:" + port) return 403;
  const char* method = soup_server_message_get_method(message);
  if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) return 405;
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  const std::string own = "http://" + hostText;
  if (webSocket ? (!origin || own != origin) : (origin && own != origin)) return 403;
  const std::string fromQuery = queryParam(message, "token");
  *tokenInQuery = !fromQuery.empty() && sameSecret(fromQuery, token_);
  if (tokenless) return 0;
  // A wrong token in the query does no harm when the cookie is right; either one is enough.
  if (!*tokenInQuery && !sameSecret(cookieValue(message, tokenCookieName()), token_)) return 403;
  return 0;
}

void WebServer::handleBridgeHandshake(SoupServerMessage* message) {
  bool tokenInQuery = false;
  if (int status = refusalFor(message, true, &tokenInQuery)) {
    common::logWarning("[WebHost] Refused a bridge connection");
    refuse(message, status, "Forbidden");
  } else if (closing_) {
    refuse(message, 503, "Penlore is stopping");
  }
  // Otherwise the status stays unset and the WebSocket handler answers the handshake.
}

// A socket that is already closing is skipped, since text can be sent only while it is open.
void WebServer::tellEditing(Connection& connection, bool editing) {
  if (soup_websocket_connection_get_state(connection.socket) != SOUP_WEBSOCKET_STATE_OPEN) return;
  const char* text = editing ? R"({"event":"bridge.editing","data":{"editing":true}})"
                             : R"({"event":"bridge.editing","data":{"editing":false}})";
  soup_websocket_connection_send_text(connection.socket, text);
}

// The old page is held before the new one is released, so two sessions are never released
// together. A page that already edits may ask again with no effect.
void WebServer::moveEditingTo(Connection& connection) {
  if (editing_ == &connection) return;
  if (editing_) {
    editing_->session->hold(kElsewhereMessage, kElsewhereKey);
    tellEditing(*editing_, false);
  }
  editing_ = &connection;
  connection.session->release();
  tellEditing(connection, true);
}

// The entry leaves the map and editing_ is cleared before the session is destroyed, so neither
// leads to a dying session. No held page is promoted here: editing stays free until a page
// connects or sends bridge.takeOver. A second call for the same socket finds nothing and returns.
void WebServer::dropConnection(SoupWebsocketConnection* socket) {
  auto found = connections_.find(socket);
  if (found == connections_.end()) return;
  g_signal_handlers_disconnect_by_data(socket, this);
  auto connection = std::move(found->second);
  connections_.erase(found);
  if (editing_ == connection.get()) editing_ = nullptr;
  connection->session.reset();
  g_object_unref(socket);
}

void WebServer::acceptBridge(SoupServerMessage* handshake, SoupWebsocketConnection* socket) {
  // libsoup keeps the socket only for the length of the handler, so a reference of our own is
  // needed to use it afterwards.
  g_object_ref(socket);
  soup_websocket_connection_set_max_incoming_payload_size(socket, options_.limits.maxMessageBytes);
  soup_websocket_connection_set_keepalive_interval(socket, 30);
  auto connection = std::make_unique<Connection>();
  connection->socket = socket;
  connection->tab = tabIdOf(handshake);
  connection->session = std::make_unique<BridgeSession>(
      app_,
      [socket](const std::string& text) {
        if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN) {
          soup_websocket_connection_send_text(socket, text.c_str());
        }
      },
      options_.limits);
  g_signal_connect(socket, "message",
                   G_CALLBACK(+[](SoupWebsocketConnection* s, gint type, GBytes* bytes, gpointer data) {
                     auto* server = static_cast<WebServer*>(data);
                     // The session is looked up by socket for each message, so one arriving for a
                     // dropped connection is ignored.
                     auto found = server->connections_.find(s);
                     if (found == server->connections_.end()) return;
                     if (type != SOUP_WEBSOCKET_DATA_TEXT) {
                       found->second->session->handleMessage("");  // answered as malformed
                       return;
                     }
                     gsize size = 0;
                     const char* data_ = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                     found->second->session->handleMessage(std::string_view(data_, size));
                   }),
                   this);
  g_signal_connect(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* s, gpointer data) {
                     static_cast<WebServer*>(data)->dropConnection(s);
                   }),
                   this);
  // The reference outlives the move into the map below, because the map takes over the pointer and
  // the object itself stays put. The take-over callback may keep it too, as the session holding
  // that callback belongs to the same Connection.
  Connection& accepted = *connection;
  accepted.session->addTransportMethod("bridge.takeOver", [this, &accepted](const common::Json&) {
    moveEditingTo(accepted);
    return common::Json{{"editing", true}};
  });
  connections_.emplace(socket, std::move(connection));
  // The same page back after its socket dropped keeps editing; otherwise the first page edits.
  if (!editing_ || (!accepted.tab.empty() && editing_->tab == accepted.tab)) {
    // If tab "a1" is editing, a new socket from "a1" takes over even before the old one is
    // reported closed, while one from "b2" is held. Pages without an id never match each other.
    moveEditingTo(accepted);
  } else {
    accepted.session->hold(kElsewhereMessage, kElsewhereKey);
    tellEditing(accepted, false);
  }
}

namespace {

// The page e-mail links open. A link followed from a mail client is a navigation from another
// site, with which browsers send no SameSite=Strict cookie, so the page itself is served without
// the token: it holds nothing of the writer's, and what it loads and its bridge socket are
// requests of this site, which carry the cookie as usual.
bool isEmailLinkPage(const char* path) {
  // Only these two spellings are exempt from the token; a longer path such as /auth/callback/x
  // still needs it.
  return path && (std::strcmp(path, "/auth/callback") == 0 || std::strcmp(path, "/auth/callback/") == 0);
}

}  // namespace

void WebServer::handleRequest(SoupServerMessage* message, const char* path) {
  bool tokenInQuery = false;
  if (int status = refusalFor(message, false, &tokenInQuery, isEmailLinkPage(path))) {
    refuse(message, status, status == 405 ? "Method not allowed" : "Forbidden");
    return;
  }
  // Percent-escapes are decoded once, by the resolver.
  GUri* uri = soup_server_message_get_uri(message);
  const char* rawPath = uri ? g_uri_get_path(uri) : path;
  // Downloads return here, so they get neither the headers set below nor the token cookie.
  if (rawPath && isDownloadPath(rawPath)) return serveDownload(message, rawPath, downloads_.get());
  ContentResponse response = content_.get(rawPath ? rawPath : "/");
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
  // The build id is written into the worker's script, so its bytes change with the build, and
  // no-cache makes the browser check for a new copy before using a stored one.
  if (response.key == "/sw.js") {
    replaceAll(response.body, kBuildIdPlaceholder, buildId());
    soup_message_headers_replace(headers, "Cache-Control", "no-cache");
  }
  if (!response.contentSecurityPolicy.empty()) {
    soup_message_headers_replace(headers, kBuildIdHeader, buildId().c_str());
    const std::string port = std::to_string(port_);
    const std::string policy = response.contentSecurityPolicy + " ws://127.0.0.1:" + port +
                               " ws://localhost:" + port + "; frame-ancestors 'none'";
    soup_message_headers_replace(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
  }
  // True only when the query held the right token, so a request let in by its cookie, or without a
  // token, is not handed one.
  if (tokenInQuery) {
    const std::string cookie = tokenCookieName() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
    soup_message_headers_append(headers, "Set-Cookie", cookie.c_str());
  }
  soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
  soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY,
                                   response.body.data(), response.body.size());
}

}  // namespace penlore::host
