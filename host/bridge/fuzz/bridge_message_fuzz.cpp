// Any text from a page: the session answers every message once (a reply or an error) and never
// crashes, whatever the bytes.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/log.h"
#include "common/scheduler.h"
#include "host/bridge/bridge_session.h"
#include "workspace/app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace penlore;
  static common::LogCapture quiet;
  static workspace::App app(std::make_unique<common::ManualScheduler>());
  static bool registered = [] {
    app.registerCommand("test.echo", "", [](const nlohmann::json& params, common::Completion<nlohmann::json> done) {
      done(params);
    });
    return true;
  }();
  (void)registered;
  std::size_t replies = 0;
  host::BridgeLimits limits;
  limits.maxMessageBytes = 1 << 16;
  host::BridgeSession session(app, [&replies](const std::string& text) {
    ++replies;
    if (nlohmann::json::parse(text, nullptr, false).is_discarded()) std::abort();  // replies are JSON
  }, limits);
  session.handleMessage(std::string_view(reinterpret_cast<const char*>(data), size));
  if (replies != 1) std::abort();
  return 0;
}
