#pragma once
// A private PostgreSQL cluster in a directory of its own: created on first use (initdb),
// started as a child process listening only on a Unix socket inside that directory, and
// stopped (fast shutdown) when the owner ends it. PostgreSQL refuses to run as root, so when
// this process is root the server runs as the `postgres` account. The server is also told to
// stop should this process die without stopping it.
//
// Layout of the directory: pgdata/ (the cluster), run/ (the socket), postgres.log.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/result.h"

namespace penlore::backend {

class PostgresCluster {
 public:
  struct Options {
    std::filesystem::path directory;
    // Off for throw-away clusters: no fsync, so tests start and write faster.
    bool durable = true;
    std::filesystem::path binDirectory = "/usr/lib/postgresql/15/bin";
    int startTimeoutMs = 60000;
  };

  static common::Result<std::unique_ptr<PostgresCluster>> start(Options options);
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // Fast shutdown; waits for the server to exit. Safe to call twice.
  void stop();
  // False once the server has exited (collecting it if it has just done so).
  bool running();

  // libpq connection string for the superuser over the private socket.
  std::string connectionString() const;
  const std::filesystem::path& socketDirectory() const { return socketDirectory_; }

 private:
  explicit PostgresCluster(Options options);
  common::Status prepare();
  common::Status launch();

  Options options_;
  std::filesystem::path dataDirectory_;
  std::filesystem::path socketDirectory_;
  std::filesystem::path logFile_;
  pid_t serverPid_ = -1;
};

}  // namespace penlore::backend
