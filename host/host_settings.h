#pragma once
// The outside endpoints the content-security policy allows: build settings, each of which an
// environment variable of the same name may override (PENLORE_BACKEND_URL,
// PENLORE_FEEDBACK_URL, PENLORE_ANTISPAM_URL).

#include "host/content_security_policy.h"

namespace penlore::host {

ContentSecuritySettings contentSecuritySettings();

}  // namespace penlore::host
