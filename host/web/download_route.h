#pragma once
// Web mode's downloads: an export the core offered (interchange::DownloadOffers) is served once
// at its unguessable path under /download/, with its type and an attachment disposition carrying
// its name, and is gone after that. The server checks the Host header, the method and the run's
// token before this route is reached.

#include <string>
#include <string_view>

typedef struct _SoupServerMessage SoupServerMessage;

namespace penlore::interchange {
class DownloadOffers;
}

namespace penlore::host {

// Whether `path` is a download path; such a request is answered here, as the file or 404.
bool isDownloadPath(std::string_view path);
// Answers a request for a download path: the offered file once (a HEAD request leaves it
// offered), 404 when there is none.
void serveDownload(SoupServerMessage* message, std::string_view path,
                   interchange::DownloadOffers* offers);

// "attachment; filename=\"Pilot.pdf\"; filename*=UTF-8''Pilot.pdf": an ASCII stand-in for the
// old header form, the exact name percent-encoded in the other.
std::string attachmentDisposition(std::string_view fileName);

}  // namespace penlore::host
