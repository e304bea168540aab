#pragma once
// The database endpoints under /rest/v1/, in the hosted service's dialect: `rpc/<name>` calls
// a function of the public schema with named JSON arguments, and GET/PATCH read and change
// table rows filtered by `column=eq.value`. Every request runs in its own transaction as the
// caller's role with the caller's claims, so row-level access decides what it may touch.
//
// Errors have the service's shape {"code": ..., "details": ..., "hint": ..., "message": ...}.

#include <string>

#include "backend/devserver/http_exchange.h"

namespace penlore::backend {

class Database;

struct RestCaller {
  std::string role;        // "anon" or "authenticated"
  std::string claimsJson;  // the verified token's claims (or {"role":"anon"})
};

class RestService {
 public:
  explicit RestService(Database& db) : db_(db) {}

  // `route` is the path below /rest/v1/ ("rpc/get_changes_since", "profiles").
  HttpResponse handle(const HttpRequest& request, const std::string& route, const RestCaller& caller);

 private:
  HttpResponse callFunction(const HttpRequest& request, const std::string& name, const RestCaller& caller);
  HttpResponse tableRequest(const HttpRequest& request, const std::string& table, const RestCaller& caller);

  Database& db_;
};

// The SQL text of an identifier in double quotes.
std::string quoteIdentifier(const std::string& name);

}  // namespace penlore::backend
