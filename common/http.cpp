#include "common/http.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace penlore::common {

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        g_ascii_strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

std::string urlEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// The worker owns a GLib main context of its own; the SoupSession lives and is used only there.
struct Http::Impl {
  Scheduler* scheduler = nullptr;
  HttpOptions options;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  SoupSession* session = nullptr;
  std::thread thread;
  std::atomic<bool> alive{true};
  std::atomic<int> running{0};  // requests started and not yet finished (worker thread)
};

namespace {

struct Pending {
  std::shared_ptr<Http::Impl> impl;
  HttpRequest request;
  Completion<HttpResponse> done;
  SoupMessage* message = nullptr;
  GCancellable* cancellable = nullptr;
  GSource* timeout = nullptr;
  bool timedOut = false;
};

void deliver(Pending* pending, Result<HttpResponse> result) {
  auto impl = pending->impl;
  if (impl->alive.load()) {
    impl->scheduler->post(
        [done = std::move(pending->done), result = std::move(result)]() mutable {
          done(std::move(result));
        });
  }
}

void finish(Pending* pending) {
  if (pending->timeout) {
    g_source_destroy(pending->timeout);
    g_source_unref(pending->timeout);
  }
  if (pending->message) g_object_unref(pending->message);
  if (pending->cancellable) g_object_unref(pending->cancellable);
  pending->impl->running.fetch_sub(1);
  delete pending;
}

gboolean onTimeout(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  pending->timedOut = true;
  g_cancellable_cancel(pending->cancellable);
  return G_SOURCE_REMOVE;
}

void onAnswered(GObject* source, GAsyncResult* asyncResult, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  GBytes* bytes =
      soup_session_send_and_read_finish(SOUP_SESSION(source), asyncResult, &error);
  if (!bytes) {
    if (pending->timedOut) {
      deliver(pending, Error{"Request timed out after " +
                                 std::to_string(pending->request.timeoutMs) + "ms",
                             kHttpTimeoutCode});
    } else {
      std::string text = error && error->message ? error->message : "Request failed";
      deliver(pending, Error{text, kHttpNetworkCode});
    }
    if (error) g_error_free(error);
    finish(pending);
    return;
  }
  gsize size = 0;
  const char* data_ = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (size > kMaxHttpResponseBytes) {
    g_bytes_unref(bytes);
    deliver(pending, Error{"Response too large", kHttpNetworkCode});
    finish(pending);
    return;
  }
  HttpResponse response;
  response.status = static_cast<int>(soup_message_get_status(pending->message));
  response.body.assign(data_ ? data_ : "", size);
  g_bytes_unref(bytes);
  SoupMessageHeaders* headers = soup_message_get_response_headers(pending->message);
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    response.headers.emplace_back(name, value ? value : "");
  }
  deliver(pending, std::move(response));
  finish(pending);
}

// Stops reading an answer once it passes the size limit.
void onGotChunkHeaders(SoupMessage* message, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  goffset length =
      soup_message_headers_get_content_length(soup_message_get_response_headers(message));
  if (length > static_cast<goffset>(kMaxHttpResponseBytes)) {
    g_cancellable_cancel(pending->cancellable);
  }
}

gboolean startRequest(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  Http::Impl& impl = *pending->impl;
  HttpRequest& request = pending->request;
  if (!impl.alive.load()) {
    finish(pending);
    return G_SOURCE_REMOVE;
  }
  GUri* uri = g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
  if (!uri || !scheme || (g_ascii_strcasecmp(scheme, "http") != 0 &&
                          g_ascii_strcasecmp(scheme, "https") != 0) ||
      !g_uri_get_host(uri) || !*g_uri_get_host(uri)) {
    if (uri) g_uri_unref(uri);
    deliver(pending, Error{"Invalid address: " + request.url, kHttpInvalidRequestCode});
    finish(pending);
    return G_SOURCE_REMOVE;
  }
  pending->message = soup_message_new_from_uri(request.method.c_str(), uri);
  g_uri_unref(uri);
  SoupMessageHeaders* headers = soup_message_get_request_headers(pending->message);
  for (const auto& [name, value] : request.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  bool hasBody = !request.body.empty() || request.method == "POST" || request.method == "PUT" ||
                 request.method == "PATCH";
  if (hasBody) {
    GBytes* body = g_bytes_new(request.body.data(), request.body.size());
    const std::string type =
        request.contentType.empty() ? "application/json" : request.contentType;
    soup_message_set_request_body_from_bytes(pending->message, type.c_str(), body);
    g_bytes_unref(body);
  }
  pending->cancellable = g_cancellable_new();
  if (request.timeoutMs <= 0) request.timeoutMs = impl.options.defaultTimeoutMs;
  if (request.timeoutMs > 0) {
    pending->timeout = g_timeout_source_new(static_cast<guint>(request.timeoutMs));
    g_source_set_callback(pending->timeout, onTimeout, pending, nullptr);
    g_source_attach(pending->timeout, impl.context);
  }
  g_signal_connect(pending->message, "got-headers", G_CALLBACK(onGotChunkHeaders), pending);
  soup_session_send_and_read_async(impl.session, pending->message, G_PRIORITY_DEFAULT,
                                   pending->cancellable, onAnswered, pending);
  return G_SOURCE_REMOVE;
}

// Runs fn on the worker's context. (g_main_context_invoke would run it on the calling thread
// whenever the context happens to be free.)
void runOnWorker(GMainContext* context, GSourceFunc fn, gpointer data) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, fn, data, nullptr);
  g_source_attach(source, context);
  g_source_unref(source);
}

gboolean quitLoop(gpointer data) {
  auto* impl = static_cast<Http::Impl*>(data);
  soup_session_abort(impl->session);
  g_main_loop_quit(impl->loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

Http::Http(Scheduler& scheduler, HttpOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->scheduler = &scheduler;
  impl_->options = std::move(options);
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  std::mutex mutex;
  std::condition_variable ready;
  bool started = false;
  impl_->thread = std::thread([impl = impl_.get(), &mutex, &ready, &started] {
    g_main_context_push_thread_default(impl->context);
    // Time limits are per request (see startRequest), so the session's own limits are off.
    impl->session = soup_session_new_with_options("user-agent", impl->options.userAgent.c_str(),
                                                  "timeout", 0u, "idle-timeout", 60u,
                                                  "max-conns-per-host", 16, "max-conns", 64,
                                                  nullptr);
    {
      std::lock_guard lock(mutex);
      started = true;
    }
    ready.notify_one();
    g_main_loop_run(impl->loop);
    // Let abandoned requests run their callbacks so that nothing leaks.
    for (int i = 0; i < 10000 && impl->running.load() > 0; ++i) {
      g_main_context_iteration(impl->context, TRUE);
    }
    g_object_unref(impl->session);
    impl->session = nullptr;
    g_main_context_pop_thread_default(impl->context);
  });
  std::unique_lock lock(mutex);
  ready.wait(lock, [&] { return started; });
}

Http::~Http() {
  impl_->alive.store(false);
  runOnWorker(impl_->context, quitLoop, impl_.get());
  impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

void Http::send(HttpRequest request, Completion<HttpResponse> done) {
  auto* pending = new Pending{impl_, std::move(request), std::move(done)};
  impl_->running.fetch_add(1);
  runOnWorker(impl_->context, startRequest, pending);
}

}  // namespace penlore::common
