#pragma once
// The feedback form's rules that need no network: the three feedback types, the checks made on
// Send, the `os` rule and the submission record posted to the form-collection service (its keys
// in a fixed order, so the bytes are the same on every machine).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/scheduler.h"

namespace penlore::services {

enum class FeedbackType { Suggestion, Bug, Rating };

// "suggestion", "bug", "rating"; parse answers nothing for any other text.
const char* feedbackTypeValue(FeedbackType type);
std::optional<FeedbackType> parseFeedbackType(std::string_view value);
// The English label the record carries whatever the interface language.
const char* feedbackTypeSentLabel(FeedbackType type);

inline constexpr int kMaxRating = 5;
inline constexpr std::size_t kMinMessageLength = 10;    // UTF-16 units, after trimming
inline constexpr std::size_t kMaxMessageLength = 2000;  // UTF-16 units
inline constexpr std::size_t kMaxEmailLength = 254;     // UTF-16 units

// What the writer filled in.
struct FeedbackFields {
  FeedbackType type = FeedbackType::Suggestion;
  std::string message;
  int rating = 0;  // 0: none chosen
  std::string email;
  std::string trap;  // the `_gotcha` field people never see
};

// The catalogue keys of the errors of one Send; empty where the field is fine.
struct FeedbackErrors {
  std::string message;
  std::string rating;
  std::string email;
  bool any() const { return !message.empty() || !rating.empty() || !email.empty(); }
};

FeedbackErrors validateFeedback(const FeedbackFields& fields);
// One or more characters that are neither white space nor "@", "@", one or more such
// characters, ".", one or more such characters, and nothing else.
bool isEmailAddress(std::string_view text);

// `platform` (what the web-content view reports) when not empty, else from the user-agent text:
// Windows, iOS (iPhone, iPad, iPod), macOS (Macintosh, Mac OS X), Android, Linux (Linux, X11),
// else Unknown, each word found without regard to case.
std::string operatingSystemName(std::string_view platform, std::string_view userAgent);

// What the record says about where it comes from.
struct FeedbackOrigin {
  std::string appVersion = "1.0.9";
  bool desktop = true;
  std::string platform;
  std::string userAgent;
  std::string locale = "en";
};

// "2024-01-02T03:04:05.678Z"
std::string isoTimestamp(common::Millis millis);

// The record's JSON text, keys in order: _gotcha, feedbackType, message, email, appVersion,
// source, os, userAgent, locale, submittedAt, then rating (ratings only) and _botpoison (when a
// token is given).
std::string submissionRecordJson(const FeedbackFields& fields, const FeedbackOrigin& origin,
                                 common::Millis now,
                                 const std::optional<std::string>& antiSpamToken);

}  // namespace penlore::services
