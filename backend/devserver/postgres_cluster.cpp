/*
 * Builds, starts and stops a PostgreSQL server as a child process. start() resolves the paths,
 * prepare() makes the directories, the log file and, when absent, the cluster itself, and launch()
 * starts the server and polls until it accepts connections. Both initdb and the server go through
 * spawn(), which leaves the root account before exec. serverPid_ is above zero only while there
 * may be a child to collect; the code that collects it resets it to -1, because the system may
 * give that pid to another process.
 */
#include "backend/devserver/postgres_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/log.h"

namespace penlore::backend {

namespace fs = std::filesystem;
using common::Status;

namespace {

// No TCP port is opened, since listen_addresses is empty. The number only forms the socket's file
// name, so the length check, the server arguments and the connection string must agree on it.
constexpr int kPort = 5432;

// uid and gid carry meaning only when switchUser is true; otherwise children keep the current user
// and chownTo does nothing.
struct Account {
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

common::Result<Account> serverAccount() {
  Account account;
  if (geteuid() != 0) return account;
  struct passwd* entry = getpwnam("postgres");
  if (entry == nullptr)
    return common::Result<Account>::failure(
        "Running as root, but there is no 'postgres' account to run PostgreSQL as");
  account.switchUser = true;
  account.uid = entry->pw_uid;
  account.gid = entry->pw_gid;
  return account;
}

// Returns the end of the log for error messages: a 5000-byte file yields bytes 3000 to 4999,
// possibly starting mid-line. An unreadable file yields an empty string.
std::string tail(const fs::path& file, std::size_t maxBytes = 2000) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (text.size() > maxBytes) text = text.substr(text.size() - maxBytes);
  return text;
}

// Starts argv[0] with stdout and stderr appended to logFile, as the server account.
common::Result<pid_t> spawn(const std::vector<std::string>& args, const fs::path& logFile,
                            const Account& account) {
  // Append mode lets initdb and later server runs share one log. Close-on-exec drops this
  // descriptor at exec, while the dup2 copies on 1 and 2 stay open.
  int logFd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (logFd < 0)
    return common::Result<pid_t>::failure("Cannot open " + logFile.string() + ": " +
                                          std::strerror(errno));
  int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Built before fork because allocating memory in the child is not async-signal-safe. The
  // pointers borrow from args, which outlives their use.
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) {
    close(logFd);
    if (nullFd >= 0) close(nullFd);
    return common::Result<pid_t>::failure(std::string("fork failed: ") + std::strerror(errno));
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    setpgid(0, 0);  // keep terminal signals for our own process to handle
    if (nullFd >= 0) dup2(nullFd, 0);
    dup2(logFd, 1);
    dup2(logFd, 2);
    if (account.switchUser) {
      gid_t groups[1] = {account.gid};
      // Groups and gid must change while still root; after setuid the process would no longer be
      // allowed to. setgroups also drops root's supplementary groups.
      if (setgroups(1, groups) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)
        _exit(126);
    }
    // Must follow setuid, because the kernel clears this setting when credentials change. SIGINT
    // is PostgreSQL's fast shutdown request.
    prctl(PR_SET_PDEATHSIG, SIGINT);
    // If the parent died before prctl took effect, no signal would come. The child then already
    // has a different parent, so it exits instead of running on unowned.
    if (getppid() != parent) _exit(125);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit avoids running the parent's exit handlers and flushing
    // its copied buffers; the caller learns of 125, 126 or 127 only through waitpid.
    _exit(127);
  }
  close(logFd);
  if (nullFd >= 0) close(nullFd);
  return pid;
}

Status chownTo(const fs::path& path, const Account& account) {
  if (!account.switchUser) return Status::success();
  if (chown(path.c_str(), account.uid, account.gid) != 0)
    return Status::failure("Cannot give " + path.string() + " to postgres: " +
                           std::strerror(errno));
  return Status::success();
}

Status makePrivateDirectory(const fs::path& path, const Account& account) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return Status::failure("Cannot create " + path.string() + ": " + ec.message());
  // PostgreSQL refuses a data directory open to others. Setting the mode explicitly also covers a
  // directory that already existed or was created under a different umask.
  if (chmod(path.c_str(), 0700) != 0)
    return Status::failure("Cannot set permissions of " + path.string());
  return chownTo(path, account);
}

}  // namespace

PostgresCluster::PostgresCluster(Options options)
    : options_(std::move(options)),
      dataDirectory_(options_.directory / "pgdata"),
      socketDirectory_(options_.directory / "run"),
      logFile_(options_.directory / "postgres.log") {}

common::Result<std::unique_ptr<PostgresCluster>> PostgresCluster::start(Options options) {
  using R = common::Result<std::unique_ptr<PostgresCluster>>;
  std::error_code ec;
  // An absolute path is needed because the server changes its working directory, libpq recognises
  // a socket directory by its leading slash, and the parent walk in prepare() ends at the root.
  options.directory = fs::absolute(options.directory, ec);
  std::unique_ptr<PostgresCluster> cluster(new PostgresCluster(std::move(options)));
  // On failure the unique_ptr destroys the cluster, and its destructor stops a server that is
  // still running.
  if (auto status = cluster->prepare(); !status) return R(status.error());
  if (auto status = cluster->launch(); !status) return R(status.error());
  return cluster;
}

Status PostgresCluster::prepare() {
  auto account = serverAccount();
  if (!account) return Status(account.error());
  std::error_code ec;
  fs::create_directories(options_.directory, ec);
  if (ec) return Status::failure("Cannot create " + options_.directory.string() + ": " + ec.message());
  // The server account must be able to pass through our directory to reach its own; the
  // directories above it are the caller's, so they are checked, not changed.
  if (account->switchUser) {
    struct stat info{};
    // Adds search permission without read permission: 0700 becomes 0711, so the server account can
    // pass through but not list the entries.
    if (stat(options_.directory.c_str(), &info) == 0 && (info.st_mode & 0001) == 0)
      chmod(options_.directory.c_str(), (info.st_mode & 07777) | 0011);
    for (fs::path parent = options_.directory.parent_path(); !parent.empty();
         parent = parent.parent_path()) {
      if (stat(parent.c_str(), &info) == 0 && (info.st_mode & 0001) == 0 && info.st_uid != account->uid)
        return Status::failure("The postgres account cannot enter " + parent.string() +
                               " (give it o+x, or choose a data directory elsewhere)");
      // The parent of "/" is "/" itself, so without this break the loop would not end.
      if (parent == parent.root_path()) break;
    }
  }
  std::string socketFile = (socketDirectory_ / (".s.PGSQL." + std::to_string(kPort))).string();
  // Unix socket addresses have a small fixed size, 108 bytes on Linux. "/run/.s.PGSQL.5432" takes
  // 18 characters, so the directory path may have at most 81.
  if (socketFile.size() >= 100)
    return Status::failure("Data directory path is too long for a Unix socket: " + socketFile);
  if (auto status = makePrivateDirectory(socketDirectory_, *account); !status) return status;
  // Creates the log before chownTo, which would fail on a missing file.
  if (int fd = open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600); fd >= 0)
    close(fd);
  if (auto status = chownTo(logFile_, *account); !status) return status;

  // initdb leaves PG_VERSION in the data directory, so its presence means an existing cluster is
  // reused and initdb is skipped.
  if (fs::exists(dataDirectory_ / "PG_VERSION")) return Status::success();
  if (auto status = makePrivateDirectory(dataDirectory_, *account); !status) return status;
  // Trust authentication is why the connection string has no password; the 0700 mode on the socket
  // directory limits who can reach the server.
  auto pid = spawn({(options_.binDirectory / "initdb").string(), "-D", dataDirectory_.string(),
                    "-U", "postgres", "--auth=trust", "-E", "UTF8", "--locale=C", "--no-sync"},
                   logFile_, *account);
  if (!pid) return Status(pid.error());
  int status = 0;
  // A signal can interrupt the wait; retry so that the status is really initdb's.
  while (waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return Status::failure("initdb failed:\n" + tail(logFile_));
  return Status::success();
}

Status PostgresCluster::launch() {
  auto account = serverAccount();
  if (!account) return Status(account.error());
  std::vector<std::string> args = {(options_.binDirectory / "postgres").string(),
                                   "-D", dataDirectory_.string(),
                                   "-k", socketDirectory_.string(),
                                   "-p", std::to_string(kPort),
                                   "-c", "listen_addresses=",
                                   "-c", "TimeZone=UTC",
                                   "-c", "max_connections=20",
                                   // Small and file-backed: many test clusters may run side by
                                   // side in containers with a tiny /dev/shm.
                                   "-c", "shared_buffers=32MB",
                                   "-c", "dynamic_shared_memory_type=mmap",
                                   "-c", "max_parallel_workers_per_gather=0"};
  // These settings trade crash recovery for speed: after a system crash the data directory may be
  // unusable.
  if (!options_.durable) {
    for (const char* setting : {"fsync=off", "synchronous_commit=off", "full_page_writes=off"}) {
      args.push_back("-c");
      args.push_back(setting);
    }
  }
  auto pid = spawn(args, logFile_, *account);
  if (!pid) return Status(pid.error());
  serverPid_ = *pid;

  // Bounds each ping, so one hanging attempt cannot hold the loop far beyond the deadline.
  std::string conninfo = connectionString() + " connect_timeout=2";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.startTimeoutMs);
  while (true) {
    if (PQping(conninfo.c_str()) == PQPING_OK) return Status::success();
    int status = 0;
    // Notices an early exit, such as a rejected setting, at once instead of waiting out the whole
    // timeout.
    if (waitpid(serverPid_, &status, WNOHANG) == serverPid_) {
      serverPid_ = -1;
      return Status::failure("PostgreSQL exited during start-up:\n" + tail(logFile_));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // Stopping first lets the log tail include the shutdown messages.
      stop();
      return Status::failure("PostgreSQL did not accept connections in time:\n" + tail(logFile_));
    }
    // Waiting for a child process to come up; nothing else runs yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string PostgresCluster::connectionString() const {
  return "host=" + socketDirectory_.string() + " port=" + std::to_string(kPort) +
         " user=postgres dbname=postgres";
}

void PostgresCluster::stop() {
  if (serverPid_ <= 0) return;
  // Sends the signal once, then polls every 20 ms, so 30000 means up to 1500 checks. ECHILD means
  // there is no child left to collect, which counts as stopped.
  auto waitFor = [this](int signal, int milliseconds) {
    kill(serverPid_, signal);
    for (int waited = 0; waited < milliseconds; waited += 20) {
      int status = 0;
      pid_t done = waitpid(serverPid_, &status, WNOHANG);
      if (done == serverPid_ || (done < 0 && errno == ECHILD)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  // Escalates only when a step times out: fast shutdown, then immediate shutdown without a
  // checkpoint, then a kill. The worst case is about 40 seconds.
  if (!waitFor(SIGINT, 30000) && !waitFor(SIGQUIT, 5000)) waitFor(SIGKILL, 5000);
  serverPid_ = -1;
  common::logInfo("[Devserver] PostgreSQL stopped");
}

bool PostgresCluster::running() {
  if (serverPid_ <= 0) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child is alive and its pid once it has exited, which
  // also collects it.
  if (waitpid(serverPid_, &status, WNOHANG) == serverPid_) {
    serverPid_ = -1;
    return false;
  }
  return true;
}

PostgresCluster::~PostgresCluster() { stop(); }

}  // namespace penlore::backend
