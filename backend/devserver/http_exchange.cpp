/*
 * Lookups on a request and constructors for the usual answers; absent values come back as nullopt,
 * so callers can tell them from empty ones.
 */
#include "backend/devserver/http_exchange.h"

#include <nlohmann/json.hpp>

#include <cctype>

#include "common/json.h"

namespace penlore::backend {

// The name must already be lower case: the lookup is exact.
std::optional<std::string> HttpRequest::header(const std::string& lowerCaseName) const {
  auto it = headers.find(lowerCaseName);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> HttpRequest::queryValue(const std::string& name) const {
  auto it = query.find(name);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> HttpRequest::bearerToken() const {
  auto value = header("authorization");
  // Seven is the length of "bearer " with its space. The scheme matches in any case and spaces
  // around the token are dropped, so "BEARER  abc " gives "abc", while "Bearer" alone gives
  // nullopt.
  if (!value || value->size() < 7) return std::nullopt;
  std::string scheme = value->substr(0, 7);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "bearer ") return std::nullopt;
  std::string token = value->substr(7);
  while (!token.empty() && token.front() == ' ') token.erase(token.begin());
  while (!token.empty() && token.back() == ' ') token.pop_back();
  if (token.empty()) return std::nullopt;
  return token;
}

HttpResponse HttpResponse::json(int status, const nlohmann::json& body) {
  HttpResponse response;
  response.status = status;
  response.body = common::dumpJson(body);
  return response;
}

HttpResponse HttpResponse::noContent() {
  HttpResponse response;
  response.status = 204;
  response.contentType.clear();
  return response;
}

}  // namespace penlore::backend
