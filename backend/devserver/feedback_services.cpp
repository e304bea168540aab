#include "backend/devserver/feedback_services.h"

#include <glib.h>
#include <gmp.h>

#include <chrono>

#include "backend/devserver/server_settings.h"
#include "common/json.h"
#include "common/log.h"

namespace penlore::backend {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxOpenChallenges = 10000;

std::string hexText(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) out += {digits[byte >> 4], digits[byte & 15]};
  return out;
}

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

std::string unbase64(const std::string& text) {
  gsize length = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &length);
  std::string out(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return out;
}

std::string exportBytes(const mpz_t value, std::size_t length) {
  std::string digits((mpz_sizeinbase(value, 2) + 7) / 8 + 1, '\0');
  std::size_t written = 0;
  mpz_export(digits.data(), &written, 1, 1, 1, 0, value);
  digits.resize(written);
  if (written > length) return {};
  return std::string(length - written, '\0') + digits;
}

std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

HttpResponse error(int status, const std::string& message) {
  return HttpResponse::json(status, json{{"ok", false}, {"error", message}});
}

}  // namespace

struct FeedbackServices::Factors {
  mpz_t p, q, n;
  Factors() { mpz_inits(p, q, n, nullptr); }
  ~Factors() { mpz_clears(p, q, n, nullptr); }
};

FeedbackServices::FeedbackServices(FeedbackServicesOptions options)
    : options_(options), factors_(std::make_unique<Factors>()) {}

FeedbackServices::~FeedbackServices() = default;

common::Result<std::unique_ptr<FeedbackServices>> FeedbackServices::create(
    FeedbackServicesOptions options) {
  using R = common::Result<std::unique_ptr<FeedbackServices>>;
  std::unique_ptr<FeedbackServices> services(new FeedbackServices(options));
  const unsigned half = options.modulusBits / 2;
  Factors& f = *services->factors_;
  // Two primes of `half` bits with their top two bits set, so N has exactly modulusBits bits.
  for (mpz_t* prime : {&f.p, &f.q}) {
    auto bytes = randomBytes(half / 8);
    if (!bytes) return R::failure(bytes.errorMessage());
    mpz_import(*prime, bytes->size(), 1, 1, 1, 0, bytes->data());
    mpz_setbit(*prime, half - 1);
    mpz_setbit(*prime, half - 2);
    mpz_nextprime(*prime, *prime);
  }
  mpz_mul(f.n, f.p, f.q);
  auto formId = randomAlphanumeric(9);
  auto uuid = randomBytes(16);
  if (!formId || !uuid) return R::failure("No random bytes for the feedback settings");
  services->formId_ = *formId;
  std::string hex = hexText(*uuid);
  hex[12] = '4';
  hex[16] = "89ab"[static_cast<unsigned char>((*uuid)[8]) & 3];
  services->siteKey_ = "pk_" + hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) +
                       "-" + hex.substr(16, 4) + "-" + hex.substr(20);
  return services;
}

bool FeedbackServices::handles(const std::string& path) {
  auto under = [&path](const std::string& prefix) { return path.rfind(prefix + "/", 0) == 0; };
  return under(kFeedbackPath) || under(kAntiSpamPath);
}

std::string FeedbackServices::modulusBytes() const {
  return exportBytes(factors_->n, (mpz_sizeinbase(factors_->n, 2) + 7) / 8);
}

HttpResponse FeedbackServices::handle(const HttpRequest& request) {
  const std::string antiSpam = std::string(kAntiSpamPath) + "/";
  if (request.path.rfind(antiSpam, 0) == 0)
    return handleAntiSpam(request, request.path.substr(antiSpam.size()));
  return handleForm(request, request.path.substr(std::string(kFeedbackPath).size() + 1));
}

common::Result<std::string> FeedbackServices::issueChallenge(const std::string& publicKey) {
  using R = common::Result<std::string>;
  if (publicKey != siteKey_) return R::failure("Unknown public key");
  auto nonce = randomBytes(16);
  if (!nonce) return R::failure(nonce.errorMessage());
  if (issued_.size() >= kMaxOpenChallenges) issued_.erase(issued_.begin());
  std::string nonceText = hexText(*nonce);
  issued_.insert(nonceText);
  nlohmann::ordered_json challenge = {
      {"id", nonceText.substr(0, 12)},
      {"payload",
       {{"algo", "sundial"},
        {"nonce", nonceText},
        {"modulus", base64(modulusBytes())},
        {"squarings", options_.squarings}}},
      {"issuedAt", nowMillis()},
  };
  return challenge.dump();
}

bool FeedbackServices::solves(const json& payload, const std::string& solution) const {
  if (!payload.is_object() || !payload.contains("nonce") || !payload["nonce"].is_string() ||
      !payload.contains("squarings") || !payload["squarings"].is_number_unsigned() ||
      payload["squarings"].get<std::uint64_t>() != options_.squarings ||
      !payload.contains("modulus") || payload["modulus"] != base64(modulusBytes()))
    return false;
  const std::string modulus = modulusBytes();
  const std::size_t length = modulus.size();
  std::string seed;
  std::string nonce = payload["nonce"].get<std::string>();
  for (int t = 0; seed.size() < length; ++t) {
    std::string text = nonce + ":" + std::to_string(t);
    guint8 digest[32];
    gsize size = sizeof digest;
    GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sha, reinterpret_cast<const guchar*>(text.data()),
                      static_cast<gssize>(text.size()));
    g_checksum_get_digest(sha, digest, &size);
    g_checksum_free(sha);
    seed.append(reinterpret_cast<const char*>(digest), size);
  }
  seed.resize(length);
  const std::uint64_t squarings = payload["squarings"].get<std::uint64_t>();
  const Factors& f = *factors_;
  mpz_t s, parts[2], exponent, order, inverse, x;
  mpz_inits(s, parts[0], parts[1], exponent, order, inverse, x, nullptr);
  mpz_import(s, seed.size(), 1, 1, 1, 0, seed.data());
  // x = s^(2^(squarings+1)) mod N, prime by prime (Fermat: exponents count modulo p-1).
  const mpz_t* primes[2] = {&f.p, &f.q};
  for (int i = 0; i < 2; ++i) {
    mpz_sub_ui(order, *primes[i], 1);
    mpz_set_ui(exponent, 2);
    mpz_powm_ui(exponent, exponent, squarings + 1, order);
    mpz_mod(parts[i], s, *primes[i]);
    if (mpz_sgn(parts[i]) != 0) mpz_powm(parts[i], parts[i], exponent, *primes[i]);
  }
  // Chinese remainder: x = xp + p·((xq - xp)·p⁻¹ mod q).
  mpz_invert(inverse, f.p, f.q);
  mpz_sub(x, parts[1], parts[0]);
  mpz_mul(x, x, inverse);
  mpz_mod(x, x, f.q);
  mpz_mul(x, x, f.p);
  mpz_add(x, x, parts[0]);
  std::string expected = base64(exportBytes(x, length));
  mpz_clears(s, parts[0], parts[1], exponent, order, inverse, x, nullptr);
  return expected == solution;
}

common::Status FeedbackServices::verifyToken(const std::string& token) {
  auto parsed = common::parseJson(unbase64(token), 32);
  if (!parsed || !parsed->is_object())
    return common::Status::failure("The token is not Base64 of JSON");
  const json& body = *parsed;
  auto challenge = body.find("challenge");
  auto solutions = body.find("solutions");
  if (challenge == body.end() || !challenge->is_object() || !challenge->contains("payload") ||
      solutions == body.end() || !solutions->is_array() || solutions->size() != 1 ||
      !(*solutions)[0].is_string())
    return common::Status::failure("The token lacks its challenge or its solution");
  const json& payload = (*challenge)["payload"];
  std::string nonce =
      payload.is_object() && payload.contains("nonce") && payload["nonce"].is_string()
          ? payload["nonce"].get<std::string>()
          : std::string();
  if (!issued_.count(nonce))
    return common::Status::failure("The challenge was not issued here or was used already");
  if (!solves(payload, (*solutions)[0].get<std::string>()))
    return common::Status::failure("Wrong solution");
  issued_.erase(nonce);
  return common::Status::success();
}

HttpResponse FeedbackServices::handleAntiSpam(const HttpRequest& request,
                                              const std::string& route) {
  if (request.method != "POST") return error(405, "Use POST");
  auto body = common::parseJson(request.body, 32);
  if (!body || !body->is_object()) return error(400, "The body is not a JSON object");
  if (route == "challenge") {
    std::string key = body->contains("publicKey") && (*body)["publicKey"].is_string()
                          ? (*body)["publicKey"].get<std::string>()
                          : std::string();
    auto challenge = issueChallenge(key);
    if (!challenge) return error(401, challenge.errorMessage());
    HttpResponse response;
    response.body = *challenge;
    return response;
  }
  if (route == "session") {
    ++sessionsReported_;
    const json& challenge = body->contains("challenge") ? (*body)["challenge"] : json();
    const json& solutions = body->contains("solutions") ? (*body)["solutions"] : json();
    bool ok = challenge.is_object() && challenge.contains("payload") && solutions.is_array() &&
              solutions.size() == 1 && solutions[0].is_string() &&
              solves(challenge["payload"], solutions[0].get<std::string>());
    return HttpResponse::json(200, json{{"ok", ok}});
  }
  if (route == "verify") {
    if (!body->contains("token") || !(*body)["token"].is_string())
      return error(400, "token is required");
    auto verified = verifyToken((*body)["token"].get<std::string>());
    if (!verified) return error(400, verified.errorMessage());
    return HttpResponse::json(200, json{{"ok", true}});
  }
  return error(404, "Unknown anti-spam route");
}

HttpResponse FeedbackServices::handleForm(const HttpRequest& request, const std::string& route) {
  if (route == "submissions") {
    if (request.method != "GET") return error(405, "Use GET");
    json list = json::array();
    for (const auto& s : submissions_)
      list.push_back(
          json{{"body", s.body}, {"antiSpam", s.antiSpam}, {"receivedAt", s.receivedAt}});
    return HttpResponse::json(200, json{{"submissions", list}, {"dropped", dropped_}});
  }
  if (route != formId_) return error(404, "Unknown form");
  if (request.method != "POST") return error(405, "Use POST");
  auto body = common::parseJson(request.body, 32);
  if (!body || !body->is_object()) return error(400, "The body is not a JSON object");
  auto trap = body->find("_gotcha");
  if (trap != body->end() && !(trap->is_string() && trap->get<std::string>().empty())) {
    ++dropped_;
    common::logInfo("[Devserver] Feedback dropped: its trap field was filled");
    return HttpResponse::json(200, json{{"ok", true}});
  }
  std::string antiSpam = "absent";
  if (!siteKey_.empty()) {
    auto token = body->find("_botpoison");
    if (token == body->end() || !token->is_string())
      return error(400, "The anti-spam token is missing");
    auto verified = verifyToken(token->get<std::string>());
    if (!verified) return error(400, "The anti-spam token was refused: " + verified.errorMessage());
    antiSpam = "accepted";
  }
  submissions_.push_back(Submission{request.body, antiSpam, nowMillis()});
  return HttpResponse::json(200, json{{"ok", true}});
}

}  // namespace penlore::backend
