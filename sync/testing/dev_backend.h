#pragma once
// Starts penlore-devserver (the local backend over a real PostgreSQL) on a fresh temporary data
// directory for tests and benchmarks, reads the address and key it prints, and stops it with
// SIGTERM. Every wait is bounded.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace penlore::sync::testing {

// Waits until the devserver started as `pid` has printed its address and key into the file
// `stdoutPath`. On success fills url and key; when the process exits first or `limit` passes,
// says why in `error` with the server's diagnostics from `stderrPath` (pid becomes -1 on exit).
inline bool awaitDevServerLines(pid_t& pid, const std::string& stdoutPath,
                                const std::string& stderrPath, std::chrono::seconds limit,
                                std::string& url, std::string& key, std::string& error) {
  auto diagnostics = [&] {
    std::ifstream file(stderrPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  url.clear();
  key.clear();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(stdoutPath);
    std::string line;
    while (std::getline(file, line)) {
      if (line.rfind("PENLORE_BACKEND_URL=", 0) == 0) url = line.substr(20);
      if (line.rfind("PENLORE_BACKEND_KEY=", 0) == 0) key = line.substr(20);
    }
    if (!url.empty() && !key.empty()) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      error = "penlore-devserver exited during start-up: " + diagnostics();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  error = "penlore-devserver did not start in time: " + diagnostics();
  return false;
}

// Stops a devserver: SIGTERM, up to 30 s for PostgreSQL to shut down, then SIGKILL.
inline void stopDevServerProcess(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 1500; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  pid = -1;
}

class DevBackend {
 public:
  DevBackend() = default;
  DevBackend(const DevBackend&) = delete;
  DevBackend& operator=(const DevBackend&) = delete;
  ~DevBackend() { stop(); }

  // The devserver next to a build tree (PENLORE_DEVSERVER overrides).
  static std::string binaryIn(const std::string& buildDir) {
    if (const char* path = std::getenv("PENLORE_DEVSERVER")) return path;
    return buildDir + "/backend/devserver/penlore-devserver";
  }

  // Starts the server; false (with the reason in `error`) when it did not come up in time.
  bool start(const std::string& binary, std::string& error,
             std::chrono::seconds limit = std::chrono::seconds(90)) {
    if (!std::filesystem::exists(binary)) {
      error = "penlore-devserver not found at " + binary;
      return false;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "penlore-sync-backend-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      error = "cannot create a temporary directory";
      return false;
    }
    work_ = pattern;
    // When run as root the server starts PostgreSQL as the postgres account, which must be able
    // to reach the data directory inside.
    chmod(work_.c_str(), 0711);
    const std::string out = work_ + "/stdout", err = work_ + "/stderr", data = work_ + "/data";
    pid_ = fork();
    if (pid_ < 0) {
      error = "fork failed";
      return false;
    }
    if (pid_ == 0) {
      // Should the test process die, the server goes with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o >= 0) dup2(o, 1);
      if (e >= 0) dup2(e, 2);
      execl(binary.c_str(), binary.c_str(), "--data", data.c_str(), "--no-sync",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    if (awaitDevServerLines(pid_, out, err, limit, url, key, error)) return true;
    stop();
    return false;
  }

  // Its diagnostic output so far.
  std::string log() const {
    std::ifstream file(work_ + "/stderr");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  void stop() {
    stopDevServerProcess(pid_);
    if (!work_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(work_, ignored);
      work_.clear();
    }
  }

  std::string url;
  std::string key;

 private:
  pid_t pid_ = -1;
  std::string work_;
};

}  // namespace penlore::sync::testing
