#pragma once
// The content-security policy attached to every page: six directives; script-src carries the
// digests of the inline scripts the build found and a fresh nonce per page response, style-src
// a fresh nonce too. The outside endpoints of connect-src are settings, not fixed values.

#include <string>
#include <vector>

namespace penlore::host {

struct ContentSecuritySettings {
  // Address of the hosted backend ("https://abcd.supabase.co"); empty when local-only.
  std::string backendUrl;
  // Endpoints of the feedback form's services; empty when not configured.
  std::string formServiceUrl;
  std::string antiSpamUrl;
  // Further connect-src sources of the host itself (web mode: its own WebSocket origin).
  std::vector<std::string> extraConnectSources;
};

// connect-src sources for a backend address: HTTPS and secure WebSocket on any host under the
// backend's domain; a loopback or single-label development backend is allowed by its own origin
// (and its ws: form).
std::vector<std::string> backendConnectSources(const std::string& backendUrl);

// The whole policy for one page response.
std::string buildContentSecurityPolicy(const ContentSecuritySettings& settings,
                                       const std::vector<std::string>& scriptDigests,
                                       const std::string& scriptNonce,
                                       const std::string& styleNonce);

// 16 random bytes, base64.
std::string generateNonce();

}  // namespace penlore::host
