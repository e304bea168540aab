/*
 * Turns a request path into a finished response: the path resolves to a table key, the key to
 * decompressed bytes, and the key and bytes to a content type. HTML is then completed per
 * response, with the same two nonces written into the body and the policy, because a browser
 * matches one against the other. Other types leave with an empty policy.
 */
#include "host/embedded_content.h"

#include "host/content_paths.h"
#include "host/resource_table.h"

namespace penlore::host {

namespace {

// Searching resumes after the inserted text, so a replacement is not scanned again; the pattern
// must not be empty.
void replaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

}  // namespace

EmbeddedContent::EmbeddedContent(const ResourceTable& table, ContentSecuritySettings settings)
    : table_(table), settings_(std::move(settings)) {}

ContentResponse EmbeddedContent::get(std::string_view path) const {
  ContentResponse response;
  auto key = resolveResourcePath(path, [this](std::string_view k) { return table_.contains(k); });
  if (!key) {
    response.status = 404;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "Not found";
    return response;
  }
  // Set before the read, so a 500 also tells which resource failed.
  response.key = *key;
  auto bytes = table_.read(*key);
  if (!bytes) {
    response.status = 500;
    response.contentType = "text/plain; charset=utf-8";
    response.body = bytes.errorMessage();
    return response;
  }
  response.body = std::move(bytes).value();
  response.contentType = contentTypeFor(*key, response.body);
  if (response.contentType.starts_with("text/html")) {
    const std::string scriptNonce = generateNonce();
    const std::string styleNonce = generateNonce();
    replaceAll(response.body, kScriptNoncePlaceholder, scriptNonce);
    replaceAll(response.body, kStyleNoncePlaceholder, styleNonce);
    // After the nonces: the script's own text may hold anything.
    if (const auto at = response.body.find(kFirstScreenPlaceholder); at != std::string::npos) {
      response.body.replace(at, kFirstScreenPlaceholder.size(), firstScreen_ ? firstScreen_() : std::string());
    }
    response.contentSecurityPolicy = buildContentSecurityPolicy(
        settings_, table_.inlineScriptDigests(), scriptNonce, styleNonce);
  }
  return response;
}

}  // namespace penlore::host
