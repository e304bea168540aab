/*
 * Starts a server as a child process, learns its address and key from the child's standard output,
 * and sends it blocking HTTP requests through libsoup. The constructor returns only once both
 * values are known, because request() puts the address before each path and call() sends the key
 * as a header. The process id decides the shutdown: the destructor and killHard() signal that
 * process and wait for it, and -1 means there is nothing left to stop. postgresPid() and
 * jwtSecret() instead read files in the data directory, so they depend on what the server has
 * written there.
 */
#include "backend/tests/devserver_process.h"

#include <glib.h>
#include <libsoup/soup.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "common/json.h"
#include "common/key_value_store.h"

namespace penlore::backend::testing {

namespace fs = std::filesystem;

DevserverProcess::DevserverProcess(const std::map<std::string, std::string>& environment,
                                   const fs::path& dataDirectory) {
  // workDirectory_ is set only in this branch, which is how the destructor knows that it may
  // delete the directory; for a directory given by the caller it stays empty.
  if (dataDirectory.empty()) {
    std::string pattern = (fs::path(g_get_tmp_dir()) / "penlore-devserver-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    workDirectory_ = pattern;
    chmod(workDirectory_.c_str(), 0711);  // the postgres account passes through when we are root
    dataDirectory_ = workDirectory_ / "data";
  } else {
    dataDirectory_ = dataDirectory;
  }

  // g_get_environ returns a copy, so the test process keeps its own environment. Setting a
  // variable may move the array, hence the assignment back to env.
  gchar** env = g_get_environ();
  for (const auto& [name, value] : environment) env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
  std::string data = dataDirectory_.string();
  const gchar* argv[] = {PENLORE_DEVSERVER_PATH, "--data", data.c_str(), "--no-sync", "--exit-with-parent", nullptr};
  gint out = -1;
  GError* error = nullptr;
  GPid pid = 0;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the later waitpid calls could not collect this child.
  gboolean started = g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                              nullptr, nullptr, &pid, nullptr, &out, nullptr, &error);
  g_strfreev(env);
  if (!started) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error("Cannot start penlore-devserver: " + message);
  }
  pid_ = pid;

  std::string received;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  // A read can end in the middle of a line, so the loop also waits for the newline after the key.
  // Only the key line is awaited: the address has to arrive before it or in the same read.
  while (received.find("PENLORE_BACKEND_KEY=") == std::string::npos ||
         received.find('\n', received.find("PENLORE_BACKEND_KEY=")) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd descriptor{out, POLLIN, 0};
    // The 90 seconds cover the whole start, so each pass waits only for what is left of them.
    // Timeout, poll error and end of output all just leave the loop; the check for empty values
    // below turns them into an exception.
    if (left.count() <= 0 || poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[512];
    ssize_t got = read(out, buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  close(out);
  // For "PENLORE_BACKEND_KEY=abc\n" start moves from 0 to 20, the newline is at 23, and the three
  // characters between them are returned.
  auto valueOf = [&received](const std::string& name) {
    auto start = received.find(name + "=");
    if (start == std::string::npos) return std::string();
    start += name.size() + 1;
    return received.substr(start, received.find('\n', start) - start);
  };
  url_ = valueOf("PENLORE_BACKEND_URL");
  key_ = valueOf("PENLORE_BACKEND_KEY");
  if (url_.empty() || key_.empty()) throw std::runtime_error("penlore-devserver did not announce itself: " + received);
}

DevserverProcess::~DevserverProcess() {
  if (pid_ > 0) {
    // SIGTERM lets the server shut down by itself, and waiting for its exit keeps the directory
    // from being removed under a running process.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (!workDirectory_.empty()) {
    std::error_code ec;
    fs::remove_all(workDirectory_, ec);
  }
}

void DevserverProcess::killHard() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Forgetting the id makes a second call harmless and keeps the destructor from signalling a
  // process that has since been given the same number.
  pid_ = -1;
}

pid_t DevserverProcess::postgresPid() const {
  auto text = common::readFile(dataDirectory_ / "pgdata" / "postmaster.pid");
  if (!text) return -1;
  // The first line of the file is the process id, and atol stops at the line's end.
  return static_cast<pid_t>(std::atol(text->c_str()));
}

std::string DevserverProcess::jwtSecret() const {
  common::KeyValueStore settings(dataDirectory_ / "devserver.json");
  return settings.get("jwt_secret").value_or("");
}

// A transport failure does not throw: the reply then has status 0 and the error text as its body.
// Each call uses a new session, so no connection is carried over to the next one.
HttpReply DevserverProcess::request(const std::string& method, const std::string& path, const std::string& body,
                                    const std::map<std::string, std::string>& headers) const {
  SoupSession* session = soup_session_new_with_options("timeout", 60, nullptr);
  std::string address = url_ + path;
  SoupMessage* message = soup_message_new(method.c_str(), address.c_str());
  if (message == nullptr) throw std::runtime_error("Bad address " + address);
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message);
  for (const auto& [name, value] : headers) soup_message_headers_append(requestHeaders, name.c_str(), value.c_str());
  if (!body.empty() || method == "POST" || method == "PATCH" || method == "PUT") {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(message, "application/json", bytes);
    g_bytes_unref(bytes);
  }
  GError* error = nullptr;
  GBytes* response = soup_session_send_and_read(session, message, nullptr, &error);
  HttpReply reply;
  reply.status = static_cast<int>(soup_message_get_status(message));
  if (const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location")) {
    reply.location = location;
  }
  if (response) {
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(response, &size));
    reply.body.assign(data ? data : "", size);
    g_bytes_unref(response);
  }
  if (error) {
    if (reply.status == 0) reply.body = error->message;
    g_error_free(error);
  }
  if (auto parsed = common::parseJson(reply.body)) reply.json = std::move(*parsed);
  g_object_unref(message);
  g_object_unref(session);
  return reply;
}

HttpReply DevserverProcess::call(const std::string& method, const std::string& path, const std::string& body,
                                 const std::string& token) const {
  std::map<std::string, std::string> headers = {{"apikey", key_}};
  if (!token.empty()) headers["Authorization"] = "Bearer " + token;
  return request(method, path, body, headers);
}

}  // namespace penlore::backend::testing
