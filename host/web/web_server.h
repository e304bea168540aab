#pragma once
// Web mode: the embedded content and the bridge served to a plain browser by libsoup on
// 127.0.0.1 only. Every run has a fresh random token, printed in the address
// http://127.0.0.1:PORT/?token=...; the first page load with the token sets it as an HttpOnly,
// SameSite=Strict cookie, so the page's own requests carry it. A request is served only when
//   - its Host header names this server (127.0.0.1:PORT or localhost:PORT), which defeats DNS
//     rebinding;
//   - it carries the token (query or cookie);
//   - it is GET or HEAD, and any Origin header is this server's own origin.
// The bridge is one WebSocket at /bridge on the same origin (the page passes ?token=), refused
// unless its Origin is this server's.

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

namespace penlore::host {

class EmbeddedContent;

inline constexpr const char* kTokenCookie = "penlore_token";

struct WebServerOptions {
  std::uint16_t port = 0;  // 0: any free port
  std::string token;       // empty: a fresh random one
  BridgeLimits limits;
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
  std::size_t connectionCount() const { return connections_.size(); }

  // Request handling (public for the libsoup trampolines).
  void handleRequest(SoupServerMessage* message, const char* path);
  void handleBridgeHandshake(SoupServerMessage* message);
  void acceptBridge(SoupWebsocketConnection* connection);

 private:
  // The refusal status (403, 405) for a request, or 0 when it may be served.
  int refusalFor(SoupServerMessage* message, bool webSocket, bool* tokenInQuery) const;

  workspace::App& app_;
  const EmbeddedContent& content_;
  WebServerOptions options_;
  std::string token_;
  std::uint16_t port_ = 0;
  SoupServer* server_ = nullptr;
  struct Connection;
  std::map<SoupWebsocketConnection*, std::unique_ptr<Connection>> connections_;
};

// A token of 43 URL-safe characters (256 random bits).
std::string generateWebToken();

}  // namespace penlore::host
