/*
 * Runs a libsoup server on its own thread and GLib main context, answering chat-completion posts
 * from a queue filled by the test thread. The constructor returns only once the port is known, and
 * the destructor stops the loop and joins the thread. In between, script() and the getters on the
 * test side meet next() on the server side under mutex_, which is why the getters return copies.
 */
#include "backend/tests/scripted_upstream.h"

#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

namespace penlore::backend::testing {

struct UpstreamHandler {
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* upstream = static_cast<ScriptedUpstream*>(data);
    // Anything else gets 404 without being recorded and without using up a scripted reply.
    if (std::string(path) != "/v1/chat/completions" ||
        std::string(soup_server_message_get_method(message)) != "POST") {
      soup_server_message_set_status(message, 404, nullptr);
      return;
    }
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    GBytes* bytes = soup_message_body_flatten(body);
    gsize size = 0;
    const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const char* authorization =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Authorization");
    // The text is copied into a string because it points into bytes, released just below. A
    // missing header becomes an empty string, which keeps the two recorded lists the same length.
    ScriptedUpstream::Reply reply = upstream->next(std::string(text, size), authorization ? authorization : "");
    g_bytes_unref(bytes);
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    // The copy mode is required: reply is a local and is gone before libsoup sends the response.
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, reply.body.data(),
                                     reply.body.size());
  }
};

ScriptedUpstream::ScriptedUpstream() {
  std::unique_lock lock(mutex_);
  thread_ = std::thread([this] {
    GMainContext* context = g_main_context_new();
    // Must come before the server is created and listens, so that its sources attach to this
    // context and not the global one. It also makes this thread the context's owner, which the
    // destructor relies on.
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, &UpstreamHandler::handle, this, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port; the real one is read back from the server's URIs.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    soup_server_listen(server, address, static_cast<SoupServerListenOptions>(0), nullptr);
    g_object_unref(address);
    g_object_unref(loopback);
    GSList* uris = soup_server_get_uris(server);
    {
      std::lock_guard guard(mutex_);
      baseUrl_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data))) + "/v1";
      loop_ = loop;
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    ready_.notify_all();
    g_main_loop_run(loop);
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  });
  // Waiting releases the mutex so the thread can publish baseUrl_ and loop_. The condition covers
  // a notification that comes early as well as a spurious wakeup.
  ready_.wait(lock, [this] { return loop_ != nullptr; });
}

ScriptedUpstream::~ScriptedUpstream() {
  GMainLoop* loop = static_cast<GMainLoop*>(loop_);
  // Since the server thread owns the context, the quit is queued for it and runs inside the loop.
  // A direct call could come before g_main_loop_run() and be lost, leaving join() waiting forever.
  g_main_context_invoke(
      g_main_loop_get_context(loop),
      [](gpointer data) {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  // The handler uses this object, so the thread must end before the members are destroyed.
  thread_.join();
}

void ScriptedUpstream::script(Reply reply) {
  std::lock_guard guard(mutex_);
  replies_.push_back(std::move(reply));
}

ScriptedUpstream::Reply ScriptedUpstream::completion(const std::string& content) {
  nlohmann::json body = {
      {"id", "chatcmpl-1"},
      {"object", "chat.completion"},
      {"choices", nlohmann::json::array({{{"index", 0},
                                          {"message", {{"role", "assistant"}, {"content", content}}},
                                          {"finish_reason", "stop"}}})},
      {"usage", {{"prompt_tokens", 12}, {"completion_tokens", 34}, {"total_tokens", 46}}}};
  return {200, body.dump()};
}

std::vector<std::string> ScriptedUpstream::received() const {
  std::lock_guard guard(mutex_);
  return received_;
}

std::vector<std::string> ScriptedUpstream::authorizations() const {
  std::lock_guard guard(mutex_);
  return authorizations_;
}

ScriptedUpstream::Reply ScriptedUpstream::next(const std::string& body, const std::string& authorization) {
  std::lock_guard guard(mutex_);
  // Recorded before the queue is looked at, so an unexpected request shows up in received() even
  // when it is answered with the 500 for an empty queue. Scripted replies are used once, oldest
  // first.
  received_.push_back(body);
  authorizations_.push_back(authorization);
  if (replies_.empty()) return {500, R"({"error":{"message":"nothing scripted"}})"};
  Reply reply = replies_.front();
  replies_.pop_front();
  return reply;
}

}  // namespace penlore::backend::testing
