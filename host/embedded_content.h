#pragma once
// Serves the embedded content by path: resolves the path, decompresses the resource, names its
// content type and, for pages, writes fresh nonces into the page and attaches the policy.
// Both hosts answer every content request through this one object.

#include <functional>
#include <string>
#include <string_view>

#include "host/content_security_policy.h"

namespace penlore::host {

class ResourceTable;

struct ContentResponse {
  int status = 200;  // 200, 404 (nothing resolves) or 500 (a resource that fails to decompress)
  std::string key;   // the table key that was served
  std::string contentType;
  std::string body;
  std::string contentSecurityPolicy;  // pages only
};

class EmbeddedContent {
 public:
  EmbeddedContent(const ResourceTable& table, ContentSecuritySettings settings);

  ContentResponse get(std::string_view path) const;
  const ResourceTable& table() const { return table_; }

  // What a page gets in place of its first-screen placeholder, asked for each page response
  // (the open script's first screen, so the page draws it before its code has reached the core).
  // Without one, or when it gives nothing, the placeholder is removed.
  void setFirstScreen(std::function<std::string()> provider) { firstScreen_ = std::move(provider); }

 private:
  const ResourceTable& table_;
  ContentSecuritySettings settings_;
  std::function<std::string()> firstScreen_;
};

inline constexpr std::string_view kScriptNoncePlaceholder = "__PENLORE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__PENLORE_STYLE_NONCE__";
inline constexpr std::string_view kFirstScreenPlaceholder = "<!--penlore-first-screen-->";

}  // namespace penlore::host
