#pragma once
// Web mode: the embedded content and the bridge served to a plain browser by libsoup on
// 127.0.0.1 only. Every run has a fresh random token, printed in the address
// http://127.0.0.1:PORT/?token=...; the first page load with the token sets it as an HttpOnly,
// SameSite=Strict cookie named for this server (penlore_token_PORT: browsers send a host's
// cookies to all its ports, so two servers must not share one name), so the page's own requests
// carry it. A request, the bridge's upgrade included, is served only when
//   - its Host header names this server (127.0.0.1:PORT or localhost:PORT), which defeats DNS
//     rebinding;
//   - it carries the token (query or this server's cookie);
//   - it is GET or HEAD, and any Origin header is this server's own origin.
// The bridge is one WebSocket at /bridge on the same origin (the page passes ?token= and its tab
// id ?tab=), refused unless its Origin is this server's.
//
// One page edits at a time. The first connection edits; a later one is held (its requests are
// refused, it hears no events) until it sends "bridge.takeOver", which holds the one that was
// editing. Each connection is told where it stands by the event {"event":"bridge.editing",
// "data":{"editing":bool}}. A connection with the tab id of the editing one (the same page
// coming back after its socket dropped) takes over at once.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/result.h"
#include "host/bridge/bridge_session.h"

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace penlore::workspace {
class App;
}
namespace penlore::interchange {
class DownloadOffers;
}

namespace penlore::host {

class EmbeddedContent;

struct WebServerOptions {
  std::uint16_t port = 0;  // 0: any free port
  std::string token;       // empty: a fresh random one
  BridgeLimits limits;
  std::string version = "0";  // the application's version, part of the build id
};

class WebServer {
 public:
  WebServer(workspace::App& app, const EmbeddedContent& content, WebServerOptions options = {});
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Listens on 127.0.0.1 (on the thread-default main context).
  common::Status start();
  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  // http://127.0.0.1:PORT/?token=...
  // The served origin, without the token ("http://127.0.0.1:<port>").
  std::string origin() const;
  std::string address() const;
  // The token's cookie: penlore_token_<port>.
  std::string tokenCookieName() const;
  // The build id the offline worker names its cache after (see build_identity.h).
  const std::string& buildId() const;
  std::size_t connectionCount() const { return connections_.size(); }

  // Serves the core's download offers at their paths (download_route.h).
  void serveDownloads(std::shared_ptr<interchange::DownloadOffers> offers) { downloads_ = std::move(offers); }

  // Shutting down: every bridge is closed as "going away" and no new one is accepted, so no page
  // goes on taking input that can no longer be kept.
  void closeBridges();

  // Request handling (public for the libsoup trampolines).
  void handleRequest(SoupServerMessage* message, const char* path);
  void handleBridgeHandshake(SoupServerMessage* message);
  void acceptBridge(SoupServerMessage* handshake, SoupWebsocketConnection* connection);

 private:
  struct Connection;
  // The refusal status (403, 405) for a request, or 0 when it may be served. `tokenless`: the
  // request needs no token (every other check still applies).
  int refusalFor(SoupServerMessage* message, bool webSocket, bool* tokenInQuery,
                 bool tokenless = false) const;
  void dropConnection(SoupWebsocketConnection* socket);
  // Moves editing to `connection`, holding the one that edited before.
  void moveEditingTo(Connection& connection);
  void tellEditing(Connection& connection, bool editing);

  workspace::App& app_;
  const EmbeddedContent& content_;
  WebServerOptions options_;
  std::string token_;
  std::uint16_t port_ = 0;
  SoupServer* server_ = nullptr;
  std::map<SoupWebsocketConnection*, std::unique_ptr<Connection>> connections_;
  Connection* editing_ = nullptr;
  bool closing_ = false;
  mutable std::string buildId_;
  std::shared_ptr<interchange::DownloadOffers> downloads_;
};

// A token of 43 URL-safe characters (256 random bits).
std::string generateWebToken();

}  // namespace penlore::host
