/*
 * Runs HTTP requests with libsoup on one worker thread and hands the results back through the
 * caller's Scheduler. Http::send wraps a request in a heap-allocated Pending, which travels as
 * user data through startRequest, onSent and onRead until complete or fail delivers a result and
 * finish frees it. Those callbacks run on the worker's main context, so Pending needs no lock;
 * `alive` and `running` are atomic because the calling thread changes them too. Destruction must
 * clear `alive` first, so that deliver posts nothing more, then abort the session and join the
 * worker.
 */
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
    // The equal-length test keeps "Content" from matching "Content-Type" and bounds the
    // comparison, since a string_view need not end in a NUL.
    if (key.size() == name.size() &&
        g_ascii_strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return std::nullopt;
}

// Works on bytes, not characters, so a multi-byte UTF-8 character becomes several escapes: a space
// gives "%20" and "é" (bytes C3 A9) gives "%C3%A9".
std::string urlEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, because a negative char would make c >> 4 a negative index into `hex`.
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
  // Not owned; it must stay valid for as long as the Http object exists, since deliver posts to
  // it.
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

// One request on its way through the worker. No smart pointer owns it: the callback that currently
// holds the pointer must either pass it to the next asynchronous step or end in finish. `impl`
// keeps the shared state valid until then, and the two flags tell fail why a request was stopped.
struct Pending {
  std::shared_ptr<Http::Impl> impl;
  HttpRequest request;
  Completion<HttpResponse> done;
  SoupMessage* message = nullptr;
  GCancellable* cancellable = nullptr;
  GSource* timeout = nullptr;
  GInputStream* stream = nullptr;
  std::string body;
  bool timedOut = false;
  bool tooLarge = false;
};

// Moves `done` out of the Pending, so it may be called once per request, and leaves the Pending
// itself for finish to free. The callback runs later, from the scheduler, not on the worker
// thread.
void deliver(Pending* pending, Result<HttpResponse> result) {
  auto impl = pending->impl;
  if (impl->alive.load()) {
    impl->scheduler->post(
        [done = std::move(pending->done), result = std::move(result)]() mutable {
          done(std::move(result));
        });
  }
}

// Must be the last use of `pending`. The timer is destroyed before the delete, otherwise onTimeout
// could later run on freed memory.
void finish(Pending* pending) {
  if (pending->timeout) {
    g_source_destroy(pending->timeout);
    g_source_unref(pending->timeout);
  }
  if (pending->stream) g_object_unref(pending->stream);
  if (pending->message) g_object_unref(pending->message);
  if (pending->cancellable) g_object_unref(pending->cancellable);
  pending->impl->running.fetch_sub(1);
  delete pending;
}

// Frees and delivers nothing itself. Cancelling makes the outstanding send or read end with an
// error, and its callback then reaches fail, which sees `timedOut`. The reference kept in
// `timeout` lets finish destroy the source again after it has fired.
gboolean onTimeout(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  pending->timedOut = true;
  g_cancellable_cancel(pending->cancellable);
  return G_SOURCE_REMOVE;
}

// Delivers the failure behind `error` (the time limit, the size limit or the network) and ends.
void fail(Pending* pending, GError* error) {
  // The flags go before `error`: after a time limit the error would only speak of a cancelled
  // operation, and on the size limit paths it is null.
  if (pending->tooLarge) {
    deliver(pending, Error{"Response larger than " +
                               std::to_string(pending->impl->options.maxResponseBytes) + " bytes",
                           kHttpNetworkCode});
  } else if (pending->timedOut) {
    deliver(pending, Error{"Request timed out after " +
                               std::to_string(pending->request.timeoutMs) + "ms",
                           kHttpTimeoutCode});
  } else {
    std::string text = error && error->message ? error->message : "Request failed";
    deliver(pending, Error{text, kHttpNetworkCode});
  }
  if (error) g_error_free(error);
  finish(pending);
}

// Ends a request whose body was read to the end. The status is not judged, so a 404 is delivered
// as a response just like a 200. Repeated headers stay separate entries in the order libsoup
// yields them.
void complete(Pending* pending) {
  HttpResponse response;
  response.status = static_cast<int>(soup_message_get_status(pending->message));
  response.body = std::move(pending->body);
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

// Upper bound of one read. A shorter chunk is normal and does not mean the end of the body.
constexpr gsize kReadChunk = 64 * 1024;

void readMore(Pending* pending);

// Alternates with readMore until the stream ends. A null chunk is an error or a cancellation, an
// empty chunk is the end of the body, and anything else is appended before the next read is
// started.
void onRead(GObject* source, GAsyncResult* asyncResult, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), asyncResult, &error);
  if (!chunk) {
    fail(pending, error);
    return;
  }
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  if (size == 0) {
    g_bytes_unref(chunk);
    complete(pending);
    return;
  }
  // Tested before appending, so the body never grows past the limit, even if no length was
  // declared. With the default 268435456 bytes, a body of 268400000 and a chunk of 65536 make
  // 268465536 and fail; a total equal to the limit passes.
  if (pending->body.size() + size > pending->impl->options.maxResponseBytes) {
    g_bytes_unref(chunk);
    pending->tooLarge = true;
    fail(pending, nullptr);
    return;
  }
  pending->body.append(bytes, size);
  g_bytes_unref(chunk);
  readMore(pending);
}

void readMore(Pending* pending) {
  g_input_stream_read_bytes_async(pending->stream, kReadChunk, G_PRIORITY_DEFAULT,
                                  pending->cancellable, onRead, pending);
}

// Runs once the response headers are in; the body is still to be read from the stream.
void onSent(GObject* source, GAsyncResult* asyncResult, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  pending->stream = soup_session_send_finish(SOUP_SESSION(source), asyncResult, &error);
  if (!pending->stream) {
    fail(pending, error);
    return;
  }
  goffset length = soup_message_headers_get_content_length(
      soup_message_get_response_headers(pending->message));
  // Refuses a declared oversize before reading any of the body. The length is 0 when the response
  // does not state one, and then the running total in onRead enforces the limit.
  if (length > 0 && static_cast<std::size_t>(length) > pending->impl->options.maxResponseBytes) {
    pending->tooLarge = true;
    fail(pending, nullptr);
    return;
  }
  readMore(pending);
}

// First step on the worker. Until soup_session_send_async is called no callback will pick up
// `pending`, so each early return has to call finish itself.
gboolean startRequest(gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  Http::Impl& impl = *pending->impl;
  HttpRequest& request = pending->request;
  // Reached when the destructor ran while this request was still queued; it ends without using the
  // session and without a completion.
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
  // An empty POST, PUT or PATCH still gets a zero-length body and a Content-Type, while an empty
  // GET gets neither. The method names are compared case-sensitively.
  bool hasBody = !request.body.empty() || request.method == "POST" || request.method == "PUT" ||
                 request.method == "PATCH";
  if (hasBody) {
    // g_bytes_new copies the data and the message takes its own reference, so ours can be dropped
    // right after.
    GBytes* body = g_bytes_new(request.body.data(), request.body.size());
    const std::string type =
        request.contentType.empty() ? "application/json" : request.contentType;
    soup_message_set_request_body_from_bytes(pending->message, type.c_str(), body);
    g_bytes_unref(body);
  }
  pending->cancellable = g_cancellable_new();
  // The limit is written back into the request because fail prints it: a request with 0 and a
  // default of 30000 reports "Request timed out after 30000ms". If the default is not positive
  // either, no timer is set.
  if (request.timeoutMs <= 0) request.timeoutMs = impl.options.defaultTimeoutMs;
  if (request.timeoutMs > 0) {
    // One timer spans the whole exchange, sending and all body reads, and is not restarted between
    // chunks. Attaching it to the worker's context makes onTimeout run on the same thread as the
    // other callbacks.
    pending->timeout = g_timeout_source_new(static_cast<guint>(request.timeoutMs));
    g_source_set_callback(pending->timeout, onTimeout, pending, nullptr);
    g_source_attach(pending->timeout, impl.context);
  }
  soup_session_send_async(impl.session, pending->message, G_PRIORITY_DEFAULT, pending->cancellable,
                          onSent, pending);
  return G_SOURCE_REMOVE;
}

// Runs fn on the worker's context. (g_main_context_invoke would run it on the calling thread
// whenever the context happens to be free.)
void runOnWorker(GMainContext* context, GSourceFunc fn, gpointer data) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, fn, data, nullptr);
  g_source_attach(source, context);
  // The context holds its own reference once the source is attached.
  g_source_unref(source);
}

gboolean quitLoop(gpointer data) {
  auto* impl = static_cast<Http::Impl*>(data);
  // Aborting cancels the requests in flight, but their callbacks still have to run; the worker
  // does that after its loop has quit.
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
    // Must come before the session is created and used, so that its asynchronous callbacks arrive
    // on this context and not on the global default one.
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
  // Waits until the session exists, so send may be called as soon as the constructor returns. The
  // wait also keeps the locals captured by reference in scope until the worker has set `started`.
  std::unique_lock lock(mutex);
  ready.wait(lock, [&] { return started; });
}

Http::~Http() {
  impl_->alive.store(false);
  runOnWorker(impl_->context, quitLoop, impl_.get());
  // The worker uses the loop and the context until it exits, so both are released only after the
  // join.
  impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

void Http::send(HttpRequest request, Completion<HttpResponse> done) {
  auto* pending = new Pending{impl_, std::move(request), std::move(done)};
  // Counted on the calling thread before queueing, so the final drain also waits for requests that
  // startRequest has not seen yet.
  impl_->running.fetch_add(1);
  runOnWorker(impl_->context, startRequest, pending);
}

}  // namespace penlore::common
