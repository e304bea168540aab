#pragma once
// A penlore-devserver child process on a fresh database for the length of a test suite, and
// a small blocking HTTP client to talk to it.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>

namespace penlore::backend::testing {

struct HttpReply {
  int status = 0;
  std::string body;
  nlohmann::json json;  // null when the body is not JSON
  std::string location;  // a redirect's target (redirects are not followed)
};

class DevserverProcess {
 public:
  // Starts the server with extra environment variables on a fresh database, or on the given
  // data directory (which is then kept); throws on failure.
  explicit DevserverProcess(const std::map<std::string, std::string>& environment = {},
                            const std::filesystem::path& dataDirectory = {});
  ~DevserverProcess();

  const std::string& url() const { return url_; }
  const std::string& key() const { return key_; }
  const std::filesystem::path& dataDirectory() const { return dataDirectory_; }
  // Ends the server with SIGKILL, giving it no chance to stop its database itself.
  void killHard();
  // The process id PostgreSQL recorded in its data directory, or -1.
  pid_t postgresPid() const;

  // The token signing secret the server generated for its data directory.
  std::string jwtSecret() const;

  // One request; headers are added as given (no apikey unless listed).
  HttpReply request(const std::string& method, const std::string& path, const std::string& body = {},
                    const std::map<std::string, std::string>& headers = {}) const;
  // With the publishable key and, when given, the bearer token.
  HttpReply call(const std::string& method, const std::string& path, const std::string& body = {},
                 const std::string& token = {}) const;

 private:
  std::filesystem::path workDirectory_;
  std::filesystem::path dataDirectory_;
  pid_t pid_ = -1;
  std::string url_;
  std::string key_;
};

}  // namespace penlore::backend::testing
