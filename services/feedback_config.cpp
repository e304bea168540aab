#include "services/feedback_config.h"

#include <cstdlib>

#ifndef PENLORE_BUILD_FEEDBACK_URL
#define PENLORE_BUILD_FEEDBACK_URL ""
#endif
#ifndef PENLORE_BUILD_FEEDBACK_FORM_ID
#define PENLORE_BUILD_FEEDBACK_FORM_ID ""
#endif
#ifndef PENLORE_BUILD_ANTISPAM_URL
#define PENLORE_BUILD_ANTISPAM_URL ""
#endif
#ifndef PENLORE_BUILD_ANTISPAM_KEY
#define PENLORE_BUILD_ANTISPAM_KEY ""
#endif

namespace penlore::services {

namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t'))
    text.pop_back();
  std::size_t start = text.find_first_not_of(" \t\n");
  return start == std::string::npos ? std::string() : text.substr(start);
}

std::string trimmedUrl(std::string url) {
  url = trimmed(std::move(url));
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

void override(std::string& value, const char* variable, bool url) {
  if (const char* text = std::getenv(variable)) value = url ? trimmedUrl(text) : trimmed(text);
}

}  // namespace

FeedbackConfig FeedbackConfig::fromBuild() {
  return FeedbackConfig{
      trimmedUrl(PENLORE_BUILD_FEEDBACK_URL), trimmed(PENLORE_BUILD_FEEDBACK_FORM_ID),
      trimmedUrl(PENLORE_BUILD_ANTISPAM_URL), trimmed(PENLORE_BUILD_ANTISPAM_KEY)};
}

FeedbackConfig FeedbackConfig::fromEnvironment() {
  FeedbackConfig config = fromBuild();
  override(config.formUrl, "PENLORE_FEEDBACK_URL", true);
  override(config.formId, kFeedbackFormIdSetting, false);
  override(config.antiSpamUrl, "PENLORE_ANTISPAM_URL", true);
  override(config.antiSpamKey, "PENLORE_ANTISPAM_KEY", false);
  return config;
}

}  // namespace penlore::services
