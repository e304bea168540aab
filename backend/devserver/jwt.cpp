/*
 * Signs claims as header.payload.signature and checks such tokens again, with HMAC-SHA256 under
 * one shared secret. The MAC covers the encoded text of the first two parts, so verification
 * recomputes it from the received characters and never re-serializes JSON. Claims reach the caller
 * only after the form, the algorithm, the signature and the expiry have passed, in that order.
 */
#include "backend/devserver/jwt.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <array>

#include "common/json.h"

namespace penlore::backend {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int alphabetIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Collects the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how much of a guessed signature was right. Only a wrong length returns early, and the
// length of a MAC is no secret.
bool constantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}

}  // namespace

std::string base64UrlEncode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte needs two characters, two need three, and no "=" is added. "M" (77) is
  // shifted to the top of the 24 bits and yields the indexes 19 and 16, so "TQ".
  if (bytes.size() - i == 1) {
    unsigned v = byte(i) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (bytes.size() - i == 2) {
    unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

common::Result<std::string> base64UrlDecode(std::string_view text) {
  // A single leftover character carries 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return common::Result<std::string>::failure("Invalid base64url length");
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int index = alphabetIndex(c);
    if (index < 0) return common::Result<std::string>::failure("Invalid base64url character");
    // Old bits shifted out at the top of the unsigned buffer do no harm, as at most 13 are
    // pending. For "TQ" the buffer becomes 19 * 64 + 16 = 1232 with 12 bits; shifting right by 4
    // gives 77, "M".
    buffer = (buffer << 6) | static_cast<unsigned>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

JwtSigner::JwtSigner(std::string secret) : secret_(std::move(secret)) {}

// Returns the 32 raw digest bytes, not hex; sign() encodes them and verify() compares them with
// the decoded signature.
std::string JwtSigner::mac(std::string_view signingInput) const {
  GHmac* hmac = g_hmac_new(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(secret_.data()),
                           secret_.size());
  g_hmac_update(hmac, reinterpret_cast<const guchar*>(signingInput.data()),
                static_cast<gssize>(signingInput.size()));
  std::array<guint8, 32> digest{};
  gsize length = digest.size();
  g_hmac_get_digest(hmac, digest.data(), &length);
  g_hmac_unref(hmac);
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

// Adds no claims of its own: the caller must include a numeric `exp`, or verify() will refuse the
// token.
std::string JwtSigner::sign(const nlohmann::json& claims) const {
  std::string input = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." +
                      base64UrlEncode(common::dumpJson(claims));
  return input + "." + base64UrlEncode(mac(input));
}

common::Result<nlohmann::json> JwtSigner::verify(std::string_view token,
                                                 std::int64_t nowSeconds) const {
  using R = common::Result<nlohmann::json>;
  auto bad = [](std::string message) { return R::failure(std::move(message), "bad_jwt"); };
  // Bounds the decoding and hashing spent on a token before anything about it is known.
  if (token.size() > 16384) return bad("token is too long");
  auto firstDot = token.find('.');
  if (firstDot == std::string_view::npos) return bad("token is malformed");
  auto secondDot = token.find('.', firstDot + 1);
  // Exactly two dots are allowed; a third makes the token malformed.
  if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos)
    return bad("token is malformed");

  auto headerText = base64UrlDecode(token.substr(0, firstDot));
  auto payloadText = base64UrlDecode(token.substr(firstDot + 1, secondDot - firstDot - 1));
  auto signature = base64UrlDecode(token.substr(secondDot + 1));
  if (!headerText || !payloadText || !signature) return bad("token is malformed");

  auto header = common::parseJson(*headerText, 8);
  if (!header || !header->is_object() || !header->contains("alg") ||
      (*header)["alg"] != "HS256")
    return bad("signing method is not HS256");
  // Checked before the payload is parsed, so claims are read only from tokens signed with this
  // secret.
  if (!constantTimeEquals(*signature, mac(token.substr(0, secondDot))))
    return bad("signature is invalid");

  auto payload = common::parseJson(*payloadText, 32);
  if (!payload || !payload->is_object()) return bad("token claims are malformed");
  const nlohmann::json& claims = *payload;
  auto exp = claims.find("exp");
  if (exp == claims.end() || !exp->is_number()) return bad("token has no expiry");
  // The expiry second itself is already too late: with `exp` 1000 a token passes at 999 and is
  // refused at 1000.
  if (static_cast<double>(nowSeconds) >= exp->get<double>())
    return R::failure("token is expired", "expired");
  return claims;
}

}  // namespace penlore::backend
