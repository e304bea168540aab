#pragma once
// A penlore-devserver that the sync engine's fault tests can stop and start again on the same
// data directory and port, with the fault-mode environment of their choice, and a transport
// that can drop off the network.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "common/http.h"

namespace penlore::sync::testing {

class RestartableDevServer {
 public:
  RestartableDevServer();
  ~RestartableDevServer();
  RestartableDevServer(const RestartableDevServer&) = delete;
  RestartableDevServer& operator=(const RestartableDevServer&) = delete;

  // Starts the server on the kept data directory (and, after the first start, on the same
  // port); false with the reason in `error` when it did not come up in time.
  bool start(std::string& error, const std::map<std::string, std::string>& environment = {},
             std::chrono::seconds limit = std::chrono::seconds(90));
  void stop();
  bool running() const { return pid_ > 0; }
  // Its diagnostic output of the current run.
  std::string log() const;

  std::string url;
  std::string key;

 private:
  std::filesystem::path work_;
  int port_ = 0;
  pid_t pid_ = -1;
  int runs_ = 0;
};

// Passes requests on to `inner`, or fails them as a lost network would while `down`.
class SwitchableTransport final : public common::HttpTransport {
 public:
  SwitchableTransport(common::Scheduler& scheduler, common::HttpTransport& inner)
      : scheduler_(scheduler), inner_(inner) {}
  void send(common::HttpRequest request, common::Completion<common::HttpResponse> done) override;
  bool down = false;

 private:
  common::Scheduler& scheduler_;
  common::HttpTransport& inner_;
};

}  // namespace penlore::sync::testing
