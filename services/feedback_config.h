#pragma once
// Where feedback goes: the form-collection service's base address and form identifier, and the
// anti-spam service's base address and public site key. All four are settings of the build; the
// environment variables PENLORE_FEEDBACK_URL, PENLORE_FEEDBACK_FORM_ID, PENLORE_ANTISPAM_URL and
// PENLORE_ANTISPAM_KEY, when set, take their place (a local development server, a test).
// Without a form identifier the dialog shows the not-configured notice; without a site key the
// form is sent without an anti-spam token.

#include <string>

namespace penlore::services {

// The build setting that holds the form identifier (named by the not-configured notice).
inline constexpr const char* kFeedbackFormIdSetting = "PENLORE_FEEDBACK_FORM_ID";

struct FeedbackConfig {
  std::string formUrl;      // e.g. "https://submit-form.example", without a trailing slash
  std::string formId;       // 9 characters
  std::string antiSpamUrl;  // without a trailing slash
  std::string antiSpamKey;  // the public site key: a short prefix and a UUID, 39 characters

  bool formConfigured() const { return !formId.empty() && !formUrl.empty(); }
  bool antiSpamConfigured() const { return !antiSpamKey.empty() && !antiSpamUrl.empty(); }

  static FeedbackConfig fromBuild();
  // The build values, each replaced by its environment variable when that is set.
  static FeedbackConfig fromEnvironment();
};

}  // namespace penlore::services
