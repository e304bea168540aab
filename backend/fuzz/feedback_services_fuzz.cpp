// The devserver's feedback stand-ins read what any client posts: no body may end the server,
// and no token made up outside may pass as the solution of a challenge issued here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "backend/devserver/feedback_services.h"
#include "common/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace penlore::backend;
  static penlore::common::LogCapture quiet;
  static const std::unique_ptr<FeedbackServices> services = [] {
    auto created = FeedbackServices::create(FeedbackServicesOptions{100, 256});
    if (!created) std::abort();
    return std::move(created).value();
  }();
  quiet.clear();
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (services->verifyToken(input).ok()) std::abort();

  for (const std::string& path : {std::string("/antispam/session"), std::string("/antispam/verify"), "/feedback/" + services->formId()}) {
    HttpRequest request;
    request.method = "POST";
    request.path = path;
    request.body = input;
    if (services->handle(request).status == 200 && path == "/antispam/verify") std::abort();
  }
  if (!services->submissions().empty()) std::abort();  // every submission here lacks a valid token
  return 0;
}
