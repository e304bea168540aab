/*
 * Checks a caller's chat request, rebuilds it from known fields, posts it upstream and turns the
 * reply into the function's own shape. LlmProxy::handle joins the steps: upstreamRequestFor yields
 * either a body or a refusal, libsoup sends the body, and the completion callback hands the status
 * and bytes to proxyAnswer. The checking and translating functions depend on their arguments
 * alone, so they need no network. Bad requests get a 4xx status and an unusable upstream setting
 * 503, while failures of the upstream itself travel as 200 with success false. Replies from
 * upstream arrive through the main context, so its loop must be running.
 */
#include "backend/devserver/llm_proxy.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/log.h"

namespace penlore::backend {

using nlohmann::json;

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Understands {"error": "text"} and {"error": {"message": "text"}}. Any other body, including one
// that is not JSON, ends in the generic text with the status: with exceptions off, a failed parse
// gives a discarded value, for which is_object() is false.
std::string upstreamError(int status, const std::string& body) {
  auto parsed = json::parse(body, nullptr, false);
  if (parsed.is_object()) {
    auto error = parsed.find("error");
    if (error != parsed.end()) {
      if (error->is_string()) return error->get<std::string>();
      if (error->is_object() && error->contains("message") && (*error)["message"].is_string())
        return (*error)["message"].get<std::string>();
    }
  }
  return "Upstream model request failed with status " + std::to_string(status);
}

}  // namespace

LlmProxySettings LlmProxySettings::fromEnvironment() {
  LlmProxySettings settings;
  settings.upstream = environment("PENLORE_LLM_UPSTREAM");
  settings.apiKey = environment("PENLORE_LLM_API_KEY");
  // An unset or empty variable keeps the struct's default model name.
  if (std::string model = environment("PENLORE_LLM_MODEL"); !model.empty()) settings.model = model;
  return settings;
}

HttpResponse proxyFailure(int status, const std::string& error) {
  return HttpResponse::json(status, json{{"success", false}, {"error", error}});
}

// Sets exactly one member of the result. The size is tested before parsing, so an oversized body
// costs no parse.
UpstreamRequest upstreamRequestFor(const std::string& requestBody, const LlmProxySettings& settings) {
  if (requestBody.size() > settings.maxRequestBytes)
    return {std::nullopt, proxyFailure(413, "Request too large (at most " + std::to_string(settings.maxRequestBytes) +
                                                " bytes)")};
  auto request = json::parse(requestBody, nullptr, false);
  if (!request.is_object()) return {std::nullopt, proxyFailure(400, "Request body must be a JSON object")};
  auto messages = request.find("messages");
  if (messages == request.end() || !messages->is_array() || messages->empty())
    return {std::nullopt, proxyFailure(400, "messages must be a non-empty list")};
  json forwarded = json::array();
  for (const auto& message : *messages) {
    if (!message.is_object() || !message.contains("role") || !message.contains("content") ||
        !message["role"].is_string() || !message["content"].is_string())
      return {std::nullopt, proxyFailure(400, "Each message needs a role and a content text")};
    const std::string role = message["role"];
    if (role != "system" && role != "user" && role != "assistant")
      return {std::nullopt, proxyFailure(400, "Unknown message role: " + role)};
    // Copies only these two fields, so extra members of a caller's message never reach the
    // upstream.
    forwarded.push_back(json{{"role", role}, {"content", message["content"]}});
  }
  int maxTokens = settings.maxTokens;
  if (auto given = request.find("maxTokens"); given != request.end()) {
    // Read as JavaScript reads a number, so 2000.0 and 1e3 are whole numbers and a count too
    // large for an integer type is still capped.
    const double value = given->is_number() ? given->get<double>() : 0.0;
    // A present but non-numeric value, null included, is refused instead of falling back to the
    // default; so are 0 and 1.5.
    if (!given->is_number() || !(value >= 1) || std::floor(value) != value)
      return {std::nullopt, proxyFailure(400, "maxTokens must be a positive whole number")};
    // Compared as doubles before the cast, because converting a double beyond int's range is
    // undefined. With a cap of 4000, 1e300 gives 4000 and 1e3 gives 1000.
    maxTokens = value >= settings.maxTokens ? settings.maxTokens : static_cast<int>(value);
  }
  double temperature = 0.7;
  if (auto given = request.find("temperature"); given != request.end()) {
    if (!given->is_number()) return {std::nullopt, proxyFailure(400, "temperature must be a number")};
    // Out-of-range numbers are pulled to the nearest bound, not refused: 3.5 becomes 2.0 and -1
    // becomes 0.0.
    temperature = std::clamp(given->get<double>(), 0.0, 2.0);
  }
  // Streaming is off because proxyAnswer parses the whole reply as one JSON document.
  return {json{{"model", settings.model}, {"messages", std::move(forwarded)}, {"temperature", temperature},
               {"max_tokens", maxTokens}, {"stream", false}},
          std::nullopt};
}

HttpResponse proxyAnswer(int status, const std::string& body) {
  if (status == 0) return proxyFailure(200, "Upstream model unreachable: " + body);
  if (status < 200 || status >= 300) return proxyFailure(200, upstreamError(status, body));
  auto parsed = json::parse(body, nullptr, false);
  // Points into parsed, which must stay unchanged until the text is copied into answer. Null means
  // that no usable text was found. Only the first choice is read, and each contains() has to come
  // before its [], since a missing key on a const object is undefined behaviour.
  const json* content = nullptr;
  if (parsed.is_object() && parsed.contains("choices") && parsed["choices"].is_array() && !parsed["choices"].empty()) {
    const json& choice = parsed["choices"][0];
    if (choice.is_object() && choice.contains("message") && choice["message"].is_object() &&
        choice["message"].contains("content") && choice["message"]["content"].is_string())
      content = &choice["message"]["content"];
  }
  if (!content) return proxyFailure(200, "Upstream model gave no answer");
  json answer = {{"success", true}, {"content", *content}};
  if (auto usage = parsed.find("usage"); usage != parsed.end() && usage->is_object()) {
    bool anyCount = false;
    // Gives 0 for a missing, negative or non-integer count and notes in anyCount when a real one
    // was seen. The counts must therefore be built before anyCount is tested: {"prompt_tokens":
    // 12} yields 12, 0 and 0, while an empty usage object adds no usage at all.
    auto count = [&](const char* name) -> long long {
      auto field = usage->find(name);
      if (field == usage->end() || !field->is_number_integer() || field->get<long long>() < 0) return 0;
      anyCount = true;
      return field->get<long long>();
    };
    json counts = {{"promptTokens", count("prompt_tokens")},
                   {"completionTokens", count("completion_tokens")},
                   {"totalTokens", count("total_tokens")}};
    if (anyCount) answer["usage"] = std::move(counts);
  }
  return HttpResponse::json(200, answer);
}

LlmProxy::LlmProxy(LlmProxySettings settings) : settings_(std::move(settings)) {
  // Reads settings_ because the parameter has already been moved from.
  session_ = soup_session_new_with_options("timeout", static_cast<guint>(settings_.timeoutSeconds), "user-agent",
                                           "penlore-devserver", nullptr);
}

LlmProxy::~LlmProxy() {
  if (session_) {
    // Cancels requests still under way. Their callback works from its Pending and the session
    // passed to it, not from this object.
    soup_session_abort(session_);
    g_object_unref(session_);
  }
}

// Calls reply before returning when the request is refused or the upstream setting is unusable;
// otherwise the callback calls it later.
void LlmProxy::handle(const HttpRequest& request, std::function<void(HttpResponse)> reply) {
  if (settings_.upstream.empty()) return reply(proxyFailure(503, "LLM upstream not configured"));
  UpstreamRequest upstream = upstreamRequestFor(request.body, settings_);
  if (upstream.refusal) return reply(*upstream.refusal);

  const std::string url = withoutTrailingSlash(settings_.upstream) + "/chat/completions";
  SoupMessage* message = soup_message_new("POST", url.c_str());
  if (!message) return reply(proxyFailure(503, "LLM upstream address is not valid"));
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  soup_message_headers_replace(headers, "Accept", "application/json");
  if (!settings_.apiKey.empty())
    soup_message_headers_replace(headers, "Authorization", ("Bearer " + settings_.apiKey).c_str());
  const std::string body = upstream.body->dump();
  // g_bytes_new copies the text, so body may go out of scope while the request is still being
  // sent.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  soup_message_set_request_body_from_bytes(message, "application/json", bytes);
  g_bytes_unref(bytes);

  // Carries what the callback needs past the end of handle. It owns the reference from
  // soup_message_new, and the callback releases both that and the struct.
  struct Pending {
    SoupMessage* message;
    std::function<void(HttpResponse)> reply;
  };
  auto* pending = new Pending{message, std::move(reply)};
  soup_session_send_and_read_async(
      session_, message, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* error = nullptr;
        GBytes* answer = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
        HttpResponse response;
        // No bytes means a transport failure. An HTTP error such as 500 still has an answer and
        // takes the other branch, where proxyAnswer judges its status.
        if (!answer) {
          const std::string text = error ? error->message : "unknown error";
          common::logError("[Devserver] llm-proxy upstream failed: " + text);
          response = proxyAnswer(0, text);
        } else {
          gsize size = 0;
          const char* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
          response = proxyAnswer(static_cast<int>(soup_message_get_status(p->message)), std::string(data, size));
          g_bytes_unref(answer);
        }
        if (error) g_error_free(error);
        g_object_unref(p->message);
        // The reply is moved out first so that Pending is already freed when the caller's code
        // runs.
        auto reply = std::move(p->reply);
        delete p;
        reply(std::move(response));
      },
      pending);
}

}  // namespace penlore::backend
