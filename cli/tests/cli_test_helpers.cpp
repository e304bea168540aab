/*
 * Starts penlore-cli in a forked child and collects what it prints and how it ends. Both runCli
 * overloads go through run(), which ties the child's standard streams to three pipes, then feeds
 * the input and drains both outputs in a single poll loop. Serving them together keeps a child
 * that fills one pipe from blocking while the parent waits on another. The child is reaped only
 * after the loop has ended and the parent's pipe ends are closed.
 */
#include "cli/tests/cli_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace penlore::cli::testing {

namespace {

CliResult run(const std::vector<std::string>& args, const std::string& input,
              const std::vector<std::string>& environment, const OutputSetup& output) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Without closing the spare copies, the child would hold its own write end of the input pipe
    // and never see end of input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!output.stdoutPath.empty()) {
      int fd = open(output.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
      close(fd);
    }
    if (output.fileSizeLimit >= 0) {
      signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
      rlimit limit{static_cast<rlim_t>(output.fileSizeLimit), static_cast<rlim_t>(output.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const auto& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(PENLORE_CLI));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PENLORE_CLI, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Keeps a write larger than the free pipe space from blocking, so the loop can go on draining
  // the outputs; `written` records how far it got.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  CliResult result;
  std::size_t written = 0;
  bool inOpen = true;
  if (input.empty()) {
    close(in[1]);
    inOpen = false;
  }
  bool outOpen = true, errOpen = true;
  char buffer[65536];
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (inOpen) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, n, 30000) <= 0) break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in[1]) {
        ssize_t w = write(in[1], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 || written == input.size()) {
          close(in[1]);
          inOpen = false;
        }
        continue;
      }
      ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      std::string& target = fds[i].fd == out[0] ? result.out : result.err;
      if (r > 0) {
        target.append(buffer, static_cast<std::size_t>(r));
      } else {
        (fds[i].fd == out[0] ? outOpen : errOpen) = false;
      }
    }
  }
  if (inOpen) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal is reported the way a shell does, as 128 plus the signal number:
  // SIGKILL (9) gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace

CliResult runCli(const std::vector<std::string>& args, const std::string& input,
                 const std::vector<std::string>& environment) {
  return run(args, input, environment, {});
}

CliResult runCli(const std::vector<std::string>& args, const OutputSetup& output) {
  return run(args, {}, {}, output);
}

}  // namespace penlore::cli::testing
