#pragma once
// Serves the embedded content by path: resolves the path, decompresses the resource, names its
// content type and, for pages, writes fresh nonces into the page and attaches the policy.
// Both hosts answer every content request through this one object.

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

 private:
  const ResourceTable& table_;
  ContentSecuritySettings settings_;
};

inline constexpr std::string_view kScriptNoncePlaceholder = "__PENLORE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__PENLORE_STYLE_NONCE__";

}  // namespace penlore::host
