#pragma once
// How a requested path finds its resource: one trailing "/" removed, percent-escapes decoded,
// the empty path meaning index.html, then the path itself, the path with ".html", the path with
// "/index.html" and finally index.html. So "/" is the workspace, "/auth/callback" and
// "/auth/callback/" the return page, and a deep link without a resource of its own the
// workspace, which shows its own not-found handling.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace penlore::host {

// The table key ("/auth/callback.html") that serves requestPath (the path of a URL, without
// query or fragment), or nothing when not even index.html exists.
std::optional<std::string> resolveResourcePath(
    std::string_view requestPath, const std::function<bool(std::string_view)>& exists);

// The content type of a resource, from its extension, else from its first bytes.
std::string contentTypeFor(std::string_view key, std::string_view bytes);

}  // namespace penlore::host
