// The checks made on Send, the `os` rule and the submission record's bytes.
#include "services/feedback_submission.h"

#include <gtest/gtest.h>

namespace penlore::services {
namespace {

// Each row fills the fields in the order type, message, stars, e-mail and leaves out the trailing
// ones that it does not need. The rows next to a limit matter most: 10 characters pass and 9 fail,
// both counted after trimming.
TEST(FeedbackSubmission, ChecksOnSend) {
  struct Case {
    const char* name;
    FeedbackFields fields;
    // The errors stand in the order message, rating, e-mail. An empty string means that the field
    // passed, so {} expects no error at all.
    FeedbackErrors expected;
  } cases[] = {
      {"suggestion of 10 characters", {FeedbackType::Suggestion, "  0123456789  "}, {}},
      {"suggestion of 9 after trimming", {FeedbackType::Suggestion, "  012345678 \n"}, {"feedback.messageRequired"}},
      {"bug without message", {FeedbackType::Bug, ""}, {"feedback.messageRequired"}},
      {"rating without message", {FeedbackType::Rating, "", 4}, {}},
      {"rating without stars", {FeedbackType::Rating, "", 0}, {"", "feedback.ratingRequired"}},
      {"e-mail of spaces is empty", {FeedbackType::Suggestion, "long enough text", 0, "   "}, {}},
      {"valid e-mail", {FeedbackType::Suggestion, "long enough text", 0, " a@b.cd "}, {}},
      {"e-mail without dot", {FeedbackType::Suggestion, "long enough text", 0, "a@b"}, {"", "", "feedback.emailInvalid"}},
      {"e-mail with two at signs", {FeedbackType::Rating, "", 2, "a@b@c.d"}, {"", "", "feedback.emailInvalid"}},
      {"e-mail with inner space", {FeedbackType::Rating, "", 2, "a b@c.d"}, {"", "", "feedback.emailInvalid"}},
      {"dot right after at", {FeedbackType::Rating, "", 2, "a@.cd"}, {"", "", "feedback.emailInvalid"}},
      {"dot at the end", {FeedbackType::Rating, "", 2, "a@cd."}, {"", "", "feedback.emailInvalid"}},
      {"several dots", {FeedbackType::Rating, "", 2, "first.last@mail.example.org"}, {}},
      {"everything wrong", {FeedbackType::Rating, "", 0, "x"}, {"", "feedback.ratingRequired", "feedback.emailInvalid"}},
  };
  // All three errors are compared in every row, so a check that wrongly fires for another field
  // fails the row too. The last row shows that the checks do not stop at the first error.
  for (const auto& c : cases) {
    FeedbackErrors errors = validateFeedback(c.fields);
    EXPECT_EQ(errors.message, c.expected.message) << c.name;
    EXPECT_EQ(errors.rating, c.expected.rating) << c.name;
    EXPECT_EQ(errors.email, c.expected.email) << c.name;
  }
}

// The rows fix the order of the tests as well as the words. Windows is tried before Android, and
// Android before Linux, since an Android user agent also says Linux. Letter case does not matter,
// and a platform made of spaces counts as not reported.
TEST(FeedbackSubmission, OperatingSystemRule) {
  struct Case {
    const char* platform;
    const char* userAgent;
    const char* os;
  } cases[] = {
      {"Linux", "Mozilla/5.0 (Windows NT 10.0)", "Linux"},  // the reported platform wins
      {"", "Mozilla/5.0 (windows nt 10.0; Win64) Android", "Windows"},
      {"", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", "macOS"},
      {"", "Mozilla/5.0 (Linux; Android 14; Pixel 8)", "Android"},
      // iOS browsers say "like Mac OS X" too: they are still iOS.
      {"", "Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15", "iOS"},
      {"", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Mobile/15E148", "iOS"},
      {"", "Mozilla/5.0 (iPod touch; CPU iPhone OS 12_5 like Mac OS X)", "iOS"},
      {"", "Mozilla/5.0 (X11; Ubuntu; rv:120.0) Gecko Firefox/120.0", "Linux"},
      {"  ", "Mozilla/5.0 (x11; LINUX x86_64) AppleWebKit/605.1.15", "Linux"},
      {"", "curl/8.5", "Unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(operatingSystemName(c.platform, c.userAgent), c.os) << c.userAgent;
}

// The whole string is compared, so the order of the keys and the escaping of the quotes in the
// user agent are fixed as well as the values.
TEST(FeedbackSubmission, RecordBytes) {
  FeedbackOrigin origin{"1.0.9", false, "", "Mozilla/5.0 (X11; Linux x86_64) \"Test\"", "de"};
  const common::Millis at = 1'700'000'000'123;  // 2023-11-14T22:13:20.123Z
  // The 3 stars are left out because the type is a bug report. The message is trimmed, the blank
  // e-mail becomes "not provided", and without a token there is no _botpoison key.
  EXPECT_EQ(submissionRecordJson({FeedbackType::Bug, "  It crashed.\n ", 3, "   "}, origin, at, std::nullopt),
            R"({"_gotcha":"","feedbackType":"Bug report","message":"It crashed.","email":"not provided",)"
            R"("appVersion":"1.0.9","source":"web","os":"Linux","userAgent":"Mozilla/5.0 (X11; Linux x86_64) \"Test\"",)"
            R"("locale":"de","submittedAt":"2023-11-14T22:13:20.123Z"})");
  origin.desktop = true;
  origin.platform = "Linux";
  // A rating record gains "4/5" after the timestamp, and the token comes last.
  EXPECT_EQ(submissionRecordJson({FeedbackType::Rating, "", 4, " me@example.org "}, origin, at, std::string("tok")),
            R"({"_gotcha":"","feedbackType":"Rating","message":"","email":"me@example.org",)"
            R"("appVersion":"1.0.9","source":"desktop","os":"Linux","userAgent":"Mozilla/5.0 (X11; Linux x86_64) \"Test\"",)"
            R"("locale":"de","submittedAt":"2023-11-14T22:13:20.123Z","rating":"4/5","_botpoison":"tok"})");
}

TEST(FeedbackSubmission, TimestampsKeepTheirMilliseconds) {
  EXPECT_EQ(isoTimestamp(0), "1970-01-01T00:00:00.000Z");
  // 951782400 seconds is the leap day of 2000, and the remaining 7 ms must be padded to three
  // digits.
  EXPECT_EQ(isoTimestamp(951'782'400'007), "2000-02-29T00:00:00.007Z");
}

}  // namespace
}  // namespace penlore::services
