/*
 * Runs a devserver child process that keeps its data directory and port across restarts, and
 * offers a transport that can act as if offline. Each start forks, sends the child's output to
 * files numbered by run, executes the binary and waits until those files yield url and key. The
 * directory outlives stop() and goes only with the object, so a later start finds the same data.
 */
#include "sync/tests/sync_engine_helpers.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "sync/testing/dev_backend.h"

namespace penlore::sync::testing {

RestartableDevServer::RestartableDevServer() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "penlore-sync-engine-XXXXXX").string();
  // mkdtemp fills in the X's of pattern in place. On failure work_ stays empty, which start()
  // reports and the destructor checks before it removes anything.
  if (mkdtemp(pattern.data())) {
    work_ = pattern;
    // Run as root the server starts PostgreSQL as the postgres account, which must reach it.
    chmod(work_.c_str(), 0711);
  }
}

RestartableDevServer::~RestartableDevServer() {
  stop();
  if (!work_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
  }
}

bool RestartableDevServer::start(std::string& error,
                                 const std::map<std::string, std::string>& environment,
                                 std::chrono::seconds limit) {
  if (work_.empty()) {
    error = "cannot create a temporary directory";
    return false;
  }
  const std::string binary = DevBackend::binaryIn(PENLORE_BINARY_DIR);
  if (!std::filesystem::exists(binary)) {
    error = "penlore-devserver not found at " + binary;
    return false;
  }
  // Counted before the names are built, so the first run writes stdout-1 and stderr-1 and log()
  // reads the latest run's file.
  ++runs_;
  const std::string out = (work_ / ("stdout-" + std::to_string(runs_))).string();
  const std::string err = (work_ / ("stderr-" + std::to_string(runs_))).string();
  const std::string data = (work_ / "data").string();
  const std::string port = std::to_string(port_);
  pid_ = fork();
  if (pid_ < 0) {
    error = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o >= 0) dup2(o, 1);
    if (e >= 0) dup2(e, 2);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    // port_ stays 0 until a start has succeeded; until then no port is requested.
    if (port_ > 0) {
      execl(binary.c_str(), binary.c_str(), "--data", data.c_str(), "--no-sync",
            "--exit-with-parent", "--port", port.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(binary.c_str(), binary.c_str(), "--data", data.c_str(), "--no-sync",
            "--exit-with-parent", static_cast<char*>(nullptr));
    }
    // Reached only if execl fails; _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(127);
  }
  if (!awaitDevServerLines(pid_, out, err, limit, url, key, error)) {
    stop();
    return false;
  }
  // A url ending in ":5000" gives 5000, which the next start requests again.
  port_ = std::stoi(url.substr(url.rfind(':') + 1));
  return true;
}

void RestartableDevServer::stop() { stopDevServerProcess(pid_); }

std::string RestartableDevServer::log() const {
  std::ifstream file(work_ / ("stderr-" + std::to_string(runs_)));
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void SwitchableTransport::send(common::HttpRequest request,
                               common::Completion<common::HttpResponse> done) {
  // The failure goes through the scheduler instead of calling done directly from send().
  if (down) {
    scheduler_.post([done = std::move(done)] {
      done(common::Error{"Error resolving host: network is unreachable", common::kHttpNetworkCode});
    });
    return;
  }
  inner_.send(std::move(request), std::move(done));
}

}  // namespace penlore::sync::testing
