/*
 * Maps a request path to a key of the resource table and names the content type of what is found.
 * The lookup knows the table only through the exists callback, so it works on strings and touches
 * no files. The first candidate that exists wins, which makes their order the rule. The type comes
 * from the extension where that is known and from the leading bytes otherwise.
 */
#include "host/content_paths.h"

#include <glib.h>

#include <array>
#include <utility>

namespace penlore::host {

namespace {

std::string decodePercentEscapes(std::string_view path) {
  const std::string raw(path);
  gchar* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
  // g_uri_unescape_string also returns null for an escaped zero byte, so "%00" stays as literal
  // text.
  if (!decoded) return raw;  // a malformed escape is looked up as written
  std::string result = decoded;
  g_free(decoded);
  return result;
}

}  // namespace

std::optional<std::string> resolveResourcePath(
    std::string_view requestPath, const std::function<bool(std::string_view)>& exists) {
  std::string_view trimmed = requestPath;
  // Trimming comes before decoding, so a trailing "%2F" is not removed here and becomes a slash of
  // the path.
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = decodePercentEscapes(trimmed);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // For "/auth/callback/" the path is "auth/callback", tried as "/auth/callback", then
  // "/auth/callback.html", then "/auth/callback/index.html".
  const std::array<std::string, 4> candidates = {"/" + path, "/" + path + ".html",
                                                 "/" + path + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    if (exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string contentTypeFor(std::string_view key, std::string_view bytes) {
  // The array size is written out, so adding an entry means raising the 14. The comparison is
  // exact and case-sensitive, dot included.
  static const std::array<std::pair<std::string_view, std::string_view>, 14> byExtension = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".ttf", "font/ttf"},
      {".woff2", "font/woff2"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".svg", "image/svg+xml"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
  }};
  const std::size_t slash = key.rfind('/');
  // Only the last path segment is searched for a dot, so "/v1.2/readme" has no extension and is
  // judged by its bytes.
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot);
    for (const auto& [ext, type] : byExtension) {
      if (extension == ext) return std::string(type);
    }
  }
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  // The explicit length 4 is needed because these signatures contain zero bytes, at which a plain
  // literal would end.
  if (bytes.starts_with(std::string_view("\0\0\1\0", 4))) return "image/x-icon";
  if (bytes.starts_with(std::string_view("\0\1\0\0", 4))) return "font/ttf";
  // Leading white space is skipped within the first 64 bytes; if those hold nothing else, the
  // result is application/octet-stream.
  std::string_view head = bytes.substr(0, 64);
  while (!head.empty() && (head.front() == ' ' || head.front() == '\n' || head.front() == '\t' ||
                           head.front() == '\r')) {
    head.remove_prefix(1);
  }
  if (head.starts_with("<!DOCTYPE html") || head.starts_with("<!doctype html") ||
      head.starts_with("<html")) {
    return "text/html; charset=utf-8";
  }
  if (head.starts_with("{") || head.starts_with("[")) return "application/json";
  return "application/octet-stream";
}

}  // namespace penlore::host
