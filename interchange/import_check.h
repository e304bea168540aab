#pragma once
// The checks a chosen file passes before any reader sees it: it must fit what the bridge carries
// and be a UTF-8 text. A file that is empty, holds NUL or other control bytes (a binary under a
// screenplay's name), is not valid UTF-8, or is larger than the limit is refused with its reason,
// so the script is never replaced with garbage. Refusals name catalogue keys with the values
// their texts show.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penlore::interchange {

// The largest file an import takes. The file travels base64-encoded in one bridge message of at
// most 16 MiB, so it must stay below three quarters of that, with room for the request around it.
inline constexpr std::uint64_t kMaxImportBytes = 12'000'000;

struct ImportRefusal {
  std::string key;      // "scriptToolbar.importRefusal.notText", ...
  std::string message;  // the same in English, for the log and the request's error
  // Sizes shown in the text, in megabytes (10^6 bytes); negative when the text has none.
  double sizeMegabytes = -1;
  double limitMegabytes = -1;
};

// Refuses a file by its size alone (known before its bytes are read).
std::optional<ImportRefusal> refuseImportSize(std::uint64_t bytes);
// Refuses a file by its bytes: over the limit, empty or only white space, control bytes, not UTF-8.
std::optional<ImportRefusal> refuseImportBytes(std::string_view bytes);

// Standard base64 (with or without padding); nothing when the text is not base64.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace penlore::interchange
