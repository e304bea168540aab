#pragma once
// A small scripted stand-in for an OpenAI-compatible model provider (an outside party): an HTTP
// server on 127.0.0.1, on a thread of its own, that answers POST <base>/chat/completions with the
// next scripted reply and keeps every request body it received.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace penlore::backend::testing {

class ScriptedUpstream {
 public:
  struct Reply {
    int status = 200;
    std::string body;
  };
  ScriptedUpstream();
  ~ScriptedUpstream();
  ScriptedUpstream(const ScriptedUpstream&) = delete;
  ScriptedUpstream& operator=(const ScriptedUpstream&) = delete;

  // The base address to configure ("http://127.0.0.1:<port>/v1").
  const std::string& baseUrl() const { return baseUrl_; }
  void script(Reply reply);
  // A chat-completions answer with `content` and a usage record.
  static Reply completion(const std::string& content);
  std::vector<std::string> received() const;
  std::vector<std::string> authorizations() const;

 private:
  friend struct UpstreamHandler;
  Reply next(const std::string& body, const std::string& authorization);

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Reply> replies_;
  std::vector<std::string> received_;
  std::vector<std::string> authorizations_;
  std::string baseUrl_;
  void* loop_ = nullptr;
  std::thread thread_;
};

}  // namespace penlore::backend::testing
