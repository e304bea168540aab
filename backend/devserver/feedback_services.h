#pragma once
// The development backend's stand-ins for the feedback form's two outside services, so the whole
// road of a submission runs without outside parties:
//   <base>/antispam: POST /challenge ({publicKey, hostname?, version}) issues a "sundial"
//     challenge over a modulus N = p·q generated at start; POST /session takes a solution
//     report; POST /verify ({token}) says whether a token holds a correct solution of a
//     challenge issued here and not verified before.
//   <base>/feedback: POST /<form id> receives a submission (a filled `_gotcha` is dropped, a
//     missing or wrong `_botpoison` refused while a site key is set); GET /submissions lists
//     what was received, as JSON. The server listens on the loopback address only.
// A challenge counts only with the squaring count it was issued with. Solutions are checked
// from the factors (the exponent 2^(k+1) reduced modulo p-1 and q-1), not by doing the
// squarings again.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/devserver/http_exchange.h"
#include "common/result.h"

namespace penlore::backend {

inline constexpr const char* kFeedbackPath = "/feedback";
inline constexpr const char* kAntiSpamPath = "/antispam";

struct FeedbackServicesOptions {
  std::uint64_t squarings = 200000;
  unsigned modulusBits = 2048;
};

class FeedbackServices {
 public:
  static common::Result<std::unique_ptr<FeedbackServices>> create(FeedbackServicesOptions options);
  ~FeedbackServices();
  FeedbackServices(const FeedbackServices&) = delete;
  FeedbackServices& operator=(const FeedbackServices&) = delete;

  // Whether the path belongs to one of the two services.
  static bool handles(const std::string& path);
  HttpResponse handle(const HttpRequest& request);

  const std::string& formId() const { return formId_; }    // 9 characters
  const std::string& siteKey() const { return siteKey_; }  // "pk_" and a UUID
  // The modulus's bytes, most significant first.
  std::string modulusBytes() const;

  // A fresh challenge's JSON text, for `publicKey`; fails for another key.
  common::Result<std::string> issueChallenge(const std::string& publicKey);
  // Checks a token (Base64 of {challenge, solutions}); a verified challenge cannot be used again.
  common::Status verifyToken(const std::string& token);
  // Whether `solution` (Base64) solves the challenge payload.
  bool solves(const nlohmann::json& payload, const std::string& solution) const;

  struct Submission {
    std::string body;         // as received
    std::string antiSpam;     // "accepted", or "absent" without a site key
    std::int64_t receivedAt;  // milliseconds since the epoch
  };
  const std::vector<Submission>& submissions() const { return submissions_; }
  std::size_t droppedCount() const { return dropped_; }

 private:
  struct Factors;
  explicit FeedbackServices(FeedbackServicesOptions options);
  HttpResponse handleAntiSpam(const HttpRequest& request, const std::string& route);
  HttpResponse handleForm(const HttpRequest& request, const std::string& route);

  FeedbackServicesOptions options_;
  std::unique_ptr<Factors> factors_;
  std::string formId_;
  std::string siteKey_;
  std::set<std::string> issued_;  // nonces not verified yet
  std::vector<Submission> submissions_;
  std::size_t dropped_ = 0;
  std::size_t sessionsReported_ = 0;
};

}  // namespace penlore::backend
