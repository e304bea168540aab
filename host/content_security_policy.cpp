/*
 * Builds the content-security policy string for a page response from the settings, the script
 * digests and the nonces. Configured addresses are parsed and reduced to origins or wildcard
 * domains before they enter connect-src, and an address that does not parse adds nothing. The
 * nonce generator is separate: its caller passes the values in, so the same nonce can also be
 * written into the page.
 */
#include "host/content_security_policy.h"

#include <glib.h>

#include <random>

namespace penlore::host {

namespace {

struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string port;
};

bool parseUrl(const std::string& url, ParsedUrl& out) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  out.scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  out.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  // GLib reports a missing port as -1, which becomes an empty string and later leaves the port out
  // of the origin.
  out.port = g_uri_get_port(uri) > 0 ? std::to_string(g_uri_get_port(uri)) : "";
  g_uri_unref(uri);
  return !out.scheme.empty() && !out.host.empty();
}

bool isAddressOrSingleLabel(const std::string& host) {
  if (host == "localhost" || host.find('.') == std::string::npos) return true;
  if (host.find(':') != std::string::npos) return true;  // IPv6
  for (char c : host) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

std::string origin(const std::string& scheme, const ParsedUrl& url) {
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  return scheme + "://" + host + (url.port.empty() ? "" : ":" + url.port);
}

void appendOrigin(std::vector<std::string>& out, const std::string& url) {
  ParsedUrl parsed;
  if (parseUrl(url, parsed)) out.push_back(origin(parsed.scheme, parsed));
}

}  // namespace

std::vector<std::string> backendConnectSources(const std::string& backendUrl) {
  ParsedUrl url;
  if (backendUrl.empty() || !parseUrl(backendUrl, url)) return {};
  if (isAddressOrSingleLabel(url.host)) {
    const bool secure = url.scheme == "https";
    return {origin(url.scheme, url), origin(secure ? "wss" : "ws", url)};
  }
  // "abcd.supabase.co" -> "*.supabase.co"; a two-label domain is its own parent.
  std::string domain = url.host;
  const std::size_t firstDot = domain.find('.');
  if (domain.find('.', firstDot + 1) != std::string::npos) domain = domain.substr(firstDot + 1);
  return {"https://*." + domain, "wss://*." + domain};
}

std::string buildContentSecurityPolicy(const ContentSecuritySettings& settings,
                                       const std::vector<std::string>& scriptDigests,
                                       const std::string& scriptNonce,
                                       const std::string& styleNonce) {
  std::string policy = "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval'";
  // Digests and nonces are quoted here, so callers pass them bare. Browsers that support either
  // ignore 'unsafe-inline' in a directive that lists one.
  for (const auto& digest : scriptDigests) policy += " '" + digest + "'";
  if (!scriptNonce.empty()) policy += " 'nonce-" + scriptNonce + "'";
  policy += "; style-src 'self' 'unsafe-inline'";
  if (!styleNonce.empty()) policy += " 'nonce-" + styleNonce + "'";
  // connect-src must stay the last directive, because the loops below append their sources to the
  // end of the string.
  policy += "; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'";
  for (const auto& source : backendConnectSources(settings.backendUrl)) policy += " " + source;
  std::vector<std::string> services;
  appendOrigin(services, settings.formServiceUrl);
  appendOrigin(services, settings.antiSpamUrl);
  for (const auto& source : services) policy += " " + source;
  for (const auto& source : settings.extraConnectSources) policy += " " + source;
  return policy;
}

std::string generateNonce() {
  std::random_device device;  // getrandom(2) on Linux
  unsigned char bytes[16];
  // Four draws of 32 bits fill the 16 bytes, low byte first; in base64 they make 24 characters.
  for (std::size_t i = 0; i < sizeof bytes; i += 4) {
    const unsigned value = device();
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(value >> (8 * j));
  }
  gchar* encoded = g_base64_encode(bytes, sizeof bytes);
  std::string nonce = encoded;
  g_free(encoded);
  return nonce;
}

}  // namespace penlore::host
