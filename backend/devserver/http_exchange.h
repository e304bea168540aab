#pragma once
// One HTTP request and its answer as the services see them, independent of the server
// library: header names are lower case, the query is decoded.

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace penlore::backend {

struct HttpRequest {
  std::string method;
  std::string path;  // decoded, beginning with "/"
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;

  std::optional<std::string> header(const std::string& lowerCaseName) const;
  std::optional<std::string> queryValue(const std::string& name) const;
  // The token of an "Authorization: Bearer <token>" header.
  std::optional<std::string> bearerToken() const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;

  static HttpResponse json(int status, const nlohmann::json& body);
  static HttpResponse noContent();
};

}  // namespace penlore::backend
