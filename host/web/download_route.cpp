/*
 * Answers requests under the download prefix from the offers handed to it. serveDownload looks the
 * path up, with find for HEAD and take for other methods, then writes the file or a 404. The
 * no-store, nosniff, referrer and sandbox headers are set before the lookup, so both answers carry
 * them. attachmentDisposition turns the file name into header-safe text.
 */
#include "host/web/download_route.h"

#include <libsoup/soup.h>

#include <cctype>
#include <cstring>
#include <optional>

#include "common/log.h"
#include "interchange/download_offers.h"

namespace penlore::host {

bool isDownloadPath(std::string_view path) {
  return path.substr(0, std::strlen(interchange::DownloadOffers::kPathPrefix)) ==
         interchange::DownloadOffers::kPathPrefix;
}

std::string attachmentDisposition(std::string_view fileName) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string plain, encoded;
  for (unsigned char c : fileName) {
    // Works on bytes, not characters: the two UTF-8 bytes of "é" become two underscores here and
    // %C3%A9 in the encoded form.
    const bool safeInQuotes = c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '%';
    plain += safeInQuotes ? static_cast<char>(c) : '_';
    const bool unreserved = std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c) != nullptr;
    // strchr also matches the terminating null of its list, so a zero byte would pass as
    // unreserved without the first test.
    if (c != 0 && unreserved) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

void serveDownload(SoupServerMessage* message, std::string_view path,
                   interchange::DownloadOffers* offers) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
  soup_message_headers_replace(headers, "Content-Security-Policy", "default-src 'none'; sandbox");
  const bool head = g_strcmp0(soup_server_message_get_method(message), "HEAD") == 0;
  // Keeps a taken offer alive until the response is written, as `file` points into it.
  std::optional<interchange::DownloadOffer> taken;
  const interchange::DownloadOffer* file = nullptr;
  if (offers) {
    if (head) {
      file = offers->find(path);
    } else if ((taken = offers->take(path))) {
      file = &*taken;
    }
  }
  if (!file) {
    static constexpr const char* kGone = "Not found";
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC,
                                     kGone, std::strlen(kGone));
    return;
  }
  soup_message_headers_replace(headers, "Content-Disposition",
                               attachmentDisposition(file->fileName).c_str());
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  // The bytes are copied because `taken` is destroyed on return, before the main loop sends the
  // response.
  soup_server_message_set_response(message, file->contentType.c_str(), SOUP_MEMORY_COPY,
                                   file->bytes.data(), file->bytes.size());
  if (!head) common::logInfo("[WebHost] Served the download " + file->fileName);
}

}  // namespace penlore::host
