#pragma once
// HS256 JSON Web Tokens: the access tokens the development backend hands out and checks.
// Only HS256 is accepted; a token with any other algorithm (or "none") is refused.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace penlore::backend {

// Base64 with the URL alphabet and without padding, as tokens use it.
std::string base64UrlEncode(std::string_view bytes);
// Fails on characters outside the URL alphabet or an impossible length.
common::Result<std::string> base64UrlDecode(std::string_view text);

class JwtSigner {
 public:
  explicit JwtSigner(std::string secret);

  std::string sign(const nlohmann::json& claims) const;

  // The claims of a token signed with this secret that has not expired at `nowSeconds`.
  // Error codes: "bad_jwt" (malformed, wrong algorithm or signature) and "expired".
  common::Result<nlohmann::json> verify(std::string_view token, std::int64_t nowSeconds) const;

 private:
  std::string mac(std::string_view signingInput) const;
  std::string secret_;
};

}  // namespace penlore::backend
