/*
 * Answers web view requests for the custom scheme from the embedded content. WebKit calls the
 * handler with the content object as its user data; the handler looks the path up, wraps the body
 * in a stream and finishes the request with status, type and headers. The origin check tells
 * whether a URI belongs to this content.
 */
#include "host/desktop/content_scheme.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "host/embedded_content.h"

namespace penlore::host {

namespace {

void serveRequest(WebKitURISchemeRequest* request, gpointer userData) {
  const auto* content = static_cast<const EmbeddedContent*>(userData);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  // A URI that does not parse or names another host ends in an error; the request has to be
  // finished on this path too.
  if (!uri || g_strcmp0(g_uri_get_host(uri), "app") != 0) {
    if (uri) g_uri_unref(uri);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The path is still percent-encoded here; the resolver decodes it once.
  ContentResponse response = content->get(g_uri_get_path(uri));
  g_uri_unref(uri);

  // The body moves to the heap because WebKit may read the stream after this function returns. The
  // GBytes borrows the string's data and deletes the string when its last reference goes.
  auto* body = new std::string(std::move(response.body));
  const gsize size = body->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  // The MIME type goes without parameters, "text/html" from "text/html; charset=utf-8"; the header
  // below keeps the charset.
  const std::string mime = response.contentType.substr(0, response.contentType.find(';'));
  webkit_uri_scheme_response_set_content_type(reply, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.contentType.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (!response.contentSecurityPolicy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                response.contentSecurityPolicy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
}

}  // namespace

void registerContentScheme(WebKitWebContext* context, const EmbeddedContent& content) {
  webkit_web_context_register_uri_scheme(context, kContentScheme, serveRequest,
                                         const_cast<EmbeddedContent*>(&content), nullptr);
  // Secure lets pages of this scheme count as a secure origin; CORS-enabled allows cross-origin
  // requests to it.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kContentScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kContentScheme);
}

bool isEmbeddedOrigin(const char* uri) {
  if (!uri) return false;
  const std::size_t length = std::strlen(kContentOrigin);
  return std::strncmp(uri, kContentOrigin, length) == 0 &&
         (uri[length] == '/' || uri[length] == '\0' || uri[length] == '?' || uri[length] == '#');
}

}  // namespace penlore::host
