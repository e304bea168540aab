#pragma once
// Serves the embedded content to the web view under the custom scheme "penlore", origin
// penlore://app; pages carry the content-security policy as a response header.

typedef struct _WebKitWebContext WebKitWebContext;

namespace penlore::host {

class EmbeddedContent;

inline constexpr const char* kContentScheme = "penlore";
inline constexpr const char* kContentOrigin = "penlore://app";

// The content object must outlive the context.
void registerContentScheme(WebKitWebContext* context, const EmbeddedContent& content);

// Whether a URI belongs to the embedded origin.
bool isEmbeddedOrigin(const char* uri);

}  // namespace penlore::host
