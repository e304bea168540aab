#include "services/feedback_submission.h"

#include <cctype>
#include <ctime>

#include "common/json.h"
#include "common/unicode_text.h"
#include "common/utf8.h"

namespace penlore::services {

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < word.size() && same; ++j)
      same = std::tolower(static_cast<unsigned char>(text[i + j])) ==
             std::tolower(static_cast<unsigned char>(word[j]));
    if (same) return true;
  }
  return false;
}

void appendKey(std::string& out, const char* key, std::string_view value) {
  if (out.size() > 1) out += ',';
  common::appendJsonString(out, key);
  out += ':';
  common::appendJsonString(out, value);
}

}  // namespace

const char* feedbackTypeValue(FeedbackType type) {
  switch (type) {
    case FeedbackType::Bug:
      return "bug";
    case FeedbackType::Rating:
      return "rating";
    case FeedbackType::Suggestion:
      break;
  }
  return "suggestion";
}

std::optional<FeedbackType> parseFeedbackType(std::string_view value) {
  if (value == "suggestion") return FeedbackType::Suggestion;
  if (value == "bug") return FeedbackType::Bug;
  if (value == "rating") return FeedbackType::Rating;
  return std::nullopt;
}

const char* feedbackTypeSentLabel(FeedbackType type) {
  switch (type) {
    case FeedbackType::Bug:
      return "Bug report";
    case FeedbackType::Rating:
      return "Rating";
    case FeedbackType::Suggestion:
      break;
  }
  return "Suggestion";
}

bool isEmailAddress(std::string_view text) {
  std::size_t at = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    if (common::whiteSpaceLengthAt(text, i) > 0) return false;
    if (text[i] == '@') {
      if (at != std::string_view::npos) return false;
      at = i;
    }
    i += common::utf8SequenceLength(text, i);
  }
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view domain = text.substr(at + 1);
  // A full stop with at least one character on either side.
  for (std::size_t i = 1; i + 1 < domain.size(); ++i)
    if (domain[i] == '.') return true;
  return false;
}

FeedbackErrors validateFeedback(const FeedbackFields& fields) {
  FeedbackErrors errors;
  if (fields.type != FeedbackType::Rating &&
      common::utf16Length(common::trimText(fields.message)) < kMinMessageLength)
    errors.message = "feedback.messageRequired";
  if (fields.type == FeedbackType::Rating && (fields.rating < 1 || fields.rating > kMaxRating))
    errors.rating = "feedback.ratingRequired";
  std::string_view email = common::trimText(fields.email);
  if (!email.empty() && !isEmailAddress(email)) errors.email = "feedback.emailInvalid";
  return errors;
}

std::string operatingSystemName(std::string_view platform, std::string_view userAgent) {
  if (!common::trimText(platform).empty()) return std::string(common::trimText(platform));
  auto has = [userAgent](std::string_view word) { return containsIgnoringCase(userAgent, word); };
  if (has("Windows")) return "Windows";
  // iPhone, iPad and iPod browsers say "like Mac OS X": they are asked about before macOS, or
  // no iOS device would ever be named.
  if (has("iPhone") || has("iPad") || has("iPod")) return "iOS";
  if (has("Macintosh") || has("Mac OS X")) return "macOS";
  if (has("Android")) return "Android";
  if (has("Linux") || has("X11")) return "Linux";
  return "Unknown";
}

std::string isoTimestamp(common::Millis millis) {
  std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  int rest = static_cast<int>(millis % 1000);
  if (rest < 0) {
    rest += 1000;
    --seconds;
  }
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, rest);
  return text;
}

std::string submissionRecordJson(const FeedbackFields& fields, const FeedbackOrigin& origin,
                                 common::Millis now,
                                 const std::optional<std::string>& antiSpamToken) {
  std::string out = "{";
  appendKey(out, "_gotcha", fields.trap);
  appendKey(out, "feedbackType", feedbackTypeSentLabel(fields.type));
  appendKey(out, "message", common::trimText(fields.message));
  std::string_view email = common::trimText(fields.email);
  appendKey(out, "email", email.empty() ? std::string_view("not provided") : email);
  appendKey(out, "appVersion", origin.appVersion);
  appendKey(out, "source", origin.desktop ? "desktop" : "web");
  appendKey(out, "os", operatingSystemName(origin.platform, origin.userAgent));
  appendKey(out, "userAgent", origin.userAgent);
  appendKey(out, "locale", origin.locale);
  appendKey(out, "submittedAt", isoTimestamp(now));
  if (fields.type == FeedbackType::Rating)
    appendKey(out, "rating", std::to_string(fields.rating) + "/" + std::to_string(kMaxRating));
  if (antiSpamToken) appendKey(out, "_botpoison", *antiSpamToken);
  out += '}';
  return out;
}

}  // namespace penlore::services
