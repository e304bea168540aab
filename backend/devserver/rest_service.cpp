/*
 * Answers REST calls on tables and functions by turning them into SQL. handle() picks the path
 * from the route; both paths look up the target in the PostgreSQL catalog before switching role,
 * check the request's names against what they find, and build a statement with quoted names and
 * parameters for values. That statement runs in a transaction under the caller's role and claims,
 * so the database's own permissions decide what is allowed. PostgreSQL builds results as JSON
 * text, and failures share one four-field JSON error body.
 */
#include "backend/devserver/rest_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "backend/devserver/database.h"
#include "common/json.h"
#include "common/log.h"

namespace penlore::backend {

using nlohmann::json;

namespace {

json nullable(const SqlValue& value) { return value ? json(*value) : json(nullptr); }

HttpResponse restError(int status, const std::string& code, const std::string& message,
                       const SqlValue& details = std::nullopt, const SqlValue& hint = std::nullopt) {
  return HttpResponse::json(status, json{{"code", code},
                                         {"details", nullable(details)},
                                         {"hint", nullable(hint)},
                                         {"message", message}});
}

// The HTTP status the hosted service gives a database error.
int statusForSqlState(const std::string& state, bool signedIn) {
  // Insufficient privilege: an anonymous caller gets 401, since signing in might help, and a
  // signed-in one gets 403.
  if (state == "42501") return signedIn ? 403 : 401;
  // Foreign key and unique violations are conflicts with existing data.
  if (state == "23503" || state == "23505") return 409;
  if (state == "42883" || state == "42P01") return 404;
  if (state == "57014") return 500;  // statement timeout
  // The first two characters of a SQLSTATE are its class, so this covers connection failures (08)
  // and exhausted resources (53) as a whole.
  if (state.rfind("08", 0) == 0 || state.rfind("53", 0) == 0) return 503;
  if (state.rfind("XX", 0) == 0 || state.rfind("58", 0) == 0) return 500;
  if (state.empty()) return 503;  // the connection itself failed
  return 400;
}

// Any role other than "anon" counts as signed in. An error without a SQLSTATE is reported under
// the code PGRST000.
HttpResponse sqlErrorResponse(const SqlError& error, const RestCaller& caller) {
  return restError(statusForSqlState(error.sqlState, caller.role != "anon"),
                   error.sqlState.empty() ? "PGRST000" : error.sqlState, error.message,
                   error.detail, error.hint);
}

// Starts the request's transaction as the caller.
bool enterAsCaller(Database& db, const RestCaller& caller, SqlError& error) {
  // The third argument makes each setting local to the transaction, so this must run after begin,
  // and the role and claims disappear when the transaction ends. Outside a transaction they would
  // be gone before the next statement.
  auto outcome = db.run(
      "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
      "set_config('statement_timeout', '30s', true)",
      {caller.role, caller.claimsJson});
  if (!outcome) error = outcome.error;
  return outcome.ok;
}

// Returns true with body set, or false with refusal set. An empty body counts as an empty object,
// so a function without arguments can be called with no body.
bool parseObjectBody(const HttpRequest& request, json& body, HttpResponse& refusal) {
  if (request.body.empty()) {
    body = json::object();
    return true;
  }
  auto parsed = common::parseJson(request.body);
  if (!parsed) {
    refusal = restError(400, "PGRST102", "Empty or invalid json", parsed.errorMessage());
    return false;
  }
  if (!parsed->is_object()) {
    refusal = restError(400, "PGRST102", "Expected a JSON object");
    return false;
  }
  body = std::move(*parsed);
  return true;
}

// A JSON array as the text of a PostgreSQL array literal.
std::string arrayLiteral(const json& array) {
  std::string out = "{";
  bool first = true;
  for (const auto& element : array) {
    if (!first) out += ',';
    first = false;
    // NULL must stay unquoted, because a quoted "NULL" is the four-letter text. The array ["a",
    // null, 3] becomes {"a",NULL,"3"}, and PostgreSQL converts the elements to the array's type.
    if (element.is_null()) {
      out += "NULL";
      continue;
    }
    std::string text = element.is_string() ? element.get<std::string>() : common::dumpJson(element);
    out += '"';
    for (char c : text) {
      // Quotes and backslashes are the characters with special meaning inside a quoted array
      // element.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// A JSON argument as the text parameter for a value of the given SQL type.
SqlValue argumentText(const json& value, const std::string& type) {
  // Comes before the null and string checks because JSON types need real JSON text: the string hi
  // is sent as "hi" with its quotes, and null becomes JSON null rather than SQL NULL.
  if (type == "json" || type == "jsonb") return common::dumpJson(value);
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return value.get<std::string>();
  // An array is turned into a PostgreSQL literal only for types such as integer[]; for other types
  // it falls through to plain JSON text.
  if (value.is_array() && type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0)
    return arrayLiteral(value);
  return common::dumpJson(value);
}

bool wantsSingleObject(const HttpRequest& request) {
  auto accept = request.header("accept");
  return accept && accept->find("application/vnd.pgrst.object+json") != std::string::npos;
}

bool wantsRepresentation(const HttpRequest& request) {
  auto prefer = request.header("prefer");
  return prefer && prefer->find("return=representation") != std::string::npos;
}

HttpResponse rowsResponse(const HttpRequest& request, json rows, int status = 200) {
  if (wantsSingleObject(request)) {
    // A single-object request needs exactly one row, so both zero and several rows give 406.
    if (rows.size() != 1)
      return restError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                       "The result contains " + std::to_string(rows.size()) + " rows");
    return HttpResponse::json(status, rows[0]);
  }
  return HttpResponse::json(status, rows);
}

}  // namespace

// Doubling inner quotes keeps the whole name one identifier: a"b becomes "a""b". Quoting also
// preserves upper case, which PostgreSQL would otherwise fold.
std::string quoteIdentifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

HttpResponse RestService::handle(const HttpRequest& request, const std::string& route,
                                 const RestCaller& caller) {
  if (route.rfind("rpc/", 0) == 0) {
    // Drops the four characters of "rpc/", so rpc/add_note calls add_note. A further slash is
    // refused below.
    std::string name = route.substr(4);
    if (name.empty() || name.find('/') != std::string::npos)
      return restError(404, "PGRST202", "Could not find the function in the schema cache");
    if (request.method != "POST")
      return restError(405, "PGRST101", "Only POST is supported for calling functions here");
    return callFunction(request, name, caller);
  }
  if (route.empty() || route.find('/') != std::string::npos)
    return restError(404, "PGRST125", "Invalid path specified in request URL");
  return tableRequest(request, route, caller);
}

HttpResponse RestService::callFunction(const HttpRequest& request, const std::string& name,
                                       const RestCaller& caller) {
  json args;
  HttpResponse refusal;
  if (!parseObjectBody(request, args, refusal)) return refusal;

  std::set<std::string> given;
  for (const auto& item : args.items()) given.insert(item.key());
  std::string givenList;
  for (const auto& key : given) givenList += (givenList.empty() ? "" : ", ") + key;

  // Find a function of that name whose named arguments match the keys given.
  auto candidates = db_.run(
      "select to_json(coalesce(p.proargnames, array[]::text[]))::text, "
      "to_json(array(select format_type(t, null) from unnest(p.proargtypes::oid[]) with ordinality "
      "as a(t, n) order by n))::text, p.proretset::text, format_type(p.prorettype, null), "
      "p.pronargdefaults::text "
      "from pg_proc p where p.pronamespace = 'public'::regnamespace and p.proname = $1 "
      "and p.prokind = 'f' and p.proargmodes is null and p.prorettype <> 'trigger'::regtype",
      {name});
  if (!candidates) return sqlErrorResponse(candidates.error, caller);

  struct Match {
    std::vector<std::string> names, types;
    bool returnsSet = false;
    std::string returnType;
  };
  std::optional<Match> match;
  for (const auto& row : candidates.rows.rows) {
    auto names = common::parseJson(row[0].value_or("[]"));
    auto types = common::parseJson(row[1].value_or("[]"));
    if (!names || !types || !names->is_array() || !types->is_array()) continue;
    std::size_t count = types->size();
    // Fewer names than types means the function has unnamed arguments, which cannot be matched to
    // JSON keys.
    if (names->size() < count) continue;
    std::size_t defaults = static_cast<std::size_t>(std::stoul(row[4].value_or("0")));
    Match candidate;
    for (std::size_t i = 0; i < count; ++i) {
      candidate.names.push_back((*names)[i].get<std::string>());
      candidate.types.push_back((*types)[i].get<std::string>());
    }
    bool fits = true;
    // Two conditions make a fit: every given key names an argument, and every argument without a
    // default is given.
    for (const auto& key : given)
      if (std::find(candidate.names.begin(), candidate.names.end(), key) == candidate.names.end()) fits = false;
    // Defaults belong to the last arguments. With three arguments and one default, indexes 0 and 1
    // are required and 2 may be missing. Adding instead of subtracting keeps the unsigned
    // arithmetic from wrapping.
    for (std::size_t i = 0; i + defaults < count; ++i)
      if (!given.count(candidate.names[i])) fits = false;
    if (!fits) continue;
    candidate.returnsSet = row[2] == SqlValue("true");
    candidate.returnType = row[3].value_or("");
    match = std::move(candidate);
    break;
  }
  if (!match)
    return restError(404, "PGRST202",
                     "Could not find the function public." + name + "(" + givenList + ") in the schema cache",
                     "Searched for the function public." + name + " with parameters " + givenList +
                         " or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.");

  std::string call = "public." + quoteIdentifier(name) + "(";
  std::vector<SqlValue> params;
  // Named notation lets omitted arguments take their defaults. For add(a integer, b integer) and
  // {"a":1,"b":2} the call is public."add"("a" => $1::integer, "b" => $2::integer). The type text
  // comes from the catalog, not from the request.
  for (std::size_t i = 0; i < match->names.size(); ++i) {
    const std::string& argName = match->names[i];
    if (!given.count(argName)) continue;
    params.push_back(argumentText(args[argName], match->types[i]));
    if (params.size() > 1) call += ", ";
    call += quoteIdentifier(argName) + " => $" + std::to_string(params.size()) + "::" + match->types[i];
  }
  call += ")";
  std::string sql;
  // A void result has no useful JSON form, so "is null" just gives the select a boolean while
  // still running the function. For sets, coalesce is needed because jsonb_agg over no rows is
  // null, not an empty array.
  if (match->returnType == "void") sql = "select " + call + " is null";
  else if (match->returnsSet) sql = "select coalesce(jsonb_agg(to_jsonb(r)), '[]'::jsonb)::text from " + call + " as r";
  else sql = "select to_jsonb(" + call + ")::text";

  Transaction transaction(db_);
  SqlError error;
  // The order matters: begin, then the caller's role, then the call. Running the call before
  // enterAsCaller would use the connection's own rights.
  if (!transaction.begun() || !enterAsCaller(db_, caller, error)) return sqlErrorResponse(error, caller);
  auto outcome = db_.run(sql, params);
  if (!outcome) return sqlErrorResponse(outcome.error, caller);
  auto committed = transaction.commit();
  if (!committed) return sqlErrorResponse(committed.error, caller);
  if (match->returnType == "void") return HttpResponse::noContent();
  HttpResponse response;
  // The result is already JSON text and is passed on without parsing; a SQL null becomes the JSON
  // word null.
  response.body = outcome.rows.scalar().value_or("null");
  return response;
}

HttpResponse RestService::tableRequest(const HttpRequest& request, const std::string& table,
                                       const RestCaller& caller) {
  if (request.method != "GET" && request.method != "HEAD" && request.method != "PATCH")
    return restError(405, "PGRST117", "Unsupported HTTP method: " + request.method);

  // Covers tables, views and partitioned tables; positive attnum leaves out system columns. The
  // list also serves as the existence check, as no columns means 404.
  auto columns = db_.run(
      "select a.attname::text from pg_attribute a join pg_class c on c.oid = a.attrelid "
      "where c.relnamespace = 'public'::regnamespace and c.relname = $1 and c.relkind in ('r', 'v', 'p') "
      "and a.attnum > 0 and not a.attisdropped order by a.attnum",
      {table});
  if (!columns) return sqlErrorResponse(columns.error, caller);
  if (columns.rows.empty())
    return restError(404, "PGRST205", "Could not find the table 'public." + table + "' in the schema cache");
  // Column names from filters, select and the PATCH body must be in this set before they are used.
  std::set<std::string> known;
  for (const auto& row : columns.rows.rows) known.insert(*row[0]);

  // Skipped as filters because they are request options. As a result, a column with one of these
  // names cannot be filtered on.
  static const std::set<std::string> kReserved = {"select", "order", "limit", "offset", "columns",
                                                  "on_conflict", "apikey"};
  // Filters: `column=eq.value`, `column=neq.value`, `column=is.null`; values become parameters.
  struct Filter {
    // An empty value marks the "is null" test, which takes no parameter; "eq." with nothing after
    // it still carries an empty string.
    std::string column, op;
    SqlValue value;
  };
  std::vector<Filter> filters;
  for (const auto& [key, value] : request.query) {
    if (kReserved.count(key)) continue;
    if (!known.count(key))
      return restError(400, "42703", "column " + table + "." + key + " does not exist");
    if (value.rfind("eq.", 0) == 0) filters.push_back({key, "=", value.substr(3)});
    else if (value.rfind("neq.", 0) == 0) filters.push_back({key, "<>", value.substr(4)});
    else if (value == "is.null") filters.push_back({key, "is null", std::nullopt});
    else
      return restError(400, "PGRST100", "failed to parse filter (" + value + ")",
                       "Supported operators: eq, neq, is.null");
  }
  std::vector<SqlValue> params;
  // Appends to params and numbers placeholders by its size, so parameters already present shift
  // the numbers, and it must be called only once per request. Filters id=eq.7 and done=is.null
  // give: where t."id" = $1 and t."done" is null.
  auto whereClause = [&filters, &params]() {
    std::string where;
    for (const auto& filter : filters) {
      std::string condition = "t." + quoteIdentifier(filter.column) + " " + filter.op;
      if (filter.value) {
        params.push_back(filter.value);
        condition += " $" + std::to_string(params.size());
      }
      where += (where.empty() ? " where " : " and ") + condition;
    }
    return where;
  };

  std::vector<std::string> selected;
  if (auto select = request.queryValue("select"); select && *select != "*" && !select->empty()) {
    std::size_t start = 0;
    // For "id,name" the comma at 2 yields id, then start 3 yields name. The <= lets the empty part
    // after a trailing comma be seen, and it is refused as an unknown column.
    while (start <= select->size()) {
      std::size_t end = select->find(',', start);
      std::string column = select->substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!known.count(column))
        return restError(400, "42703", "column " + table + "." + column + " does not exist");
      selected.push_back(column);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  // Columns are picked here after whole rows have been fetched, so the SQL is the same whatever
  // select says. No selection returns the rows unchanged.
  auto project = [&selected](json rows) {
    if (selected.empty()) return rows;
    json out = json::array();
    for (auto& row : rows) {
      json picked = json::object();
      for (const auto& column : selected) picked[column] = row.value(column, json(nullptr));
      out.push_back(std::move(picked));
    }
    return out;
  };

  std::string relation = "public." + quoteIdentifier(table);
  std::string sql;
  if (request.method == "PATCH") {
    json body;
    HttpResponse refusal;
    if (!parseObjectBody(request, body, refusal)) return refusal;
    std::string assignments;
    for (const auto& item : body.items()) {
      if (!known.count(item.key()))
        return restError(400, "PGRST204",
                         "Could not find the '" + item.key() + "' column of '" + table + "' in the schema cache");
      assignments += (assignments.empty() ? "" : ", ") + quoteIdentifier(item.key()) + " = r." +
                     quoteIdentifier(item.key());
    }
    // With nothing to assign, "set" would have no content and be invalid SQL, so the reply is made
    // without running an update.
    if (assignments.empty())
      return wantsRepresentation(request) ? rowsResponse(request, json::array()) : HttpResponse::noContent();
    // The body must be pushed before whereClause() runs, because the statement refers to it as $1
    // and the filters then start at $2.
    params.push_back(common::dumpJson(body));
    std::string where = whereClause();
    // jsonb_populate_record converts the JSON values to the table's column types. Keys missing
    // from the body are null in r, but only columns present in the body are assigned, so the
    // others keep their values. The "with" wrapper is needed to aggregate the returned rows into
    // one JSON value.
    sql = "with changed as (update " + relation + " as t set " + assignments +
          " from jsonb_populate_record(null::" + relation + ", $1) as r" + where +
          " returning to_jsonb(t) as row) select coalesce(jsonb_agg(row), '[]'::jsonb)::text from changed";
  } else {
    std::string where = whereClause();
    sql = "select coalesce(jsonb_agg(to_jsonb(t)), '[]'::jsonb)::text from " + relation + " as t" + where;
  }

  Transaction transaction(db_);
  SqlError error;
  if (!transaction.begun() || !enterAsCaller(db_, caller, error)) return sqlErrorResponse(error, caller);
  auto outcome = db_.run(sql, params);
  if (!outcome) return sqlErrorResponse(outcome.error, caller);
  auto committed = transaction.commit();
  if (!committed) return sqlErrorResponse(committed.error, caller);
  // Parsed back, unlike a function result, because projection and the single-object check work on
  // separate rows.
  auto rows = common::parseJson(outcome.rows.scalar().value_or("[]"));
  if (!rows) return restError(500, "PGRST000", "Could not read the result");
  // Without return=representation a PATCH answers 204, even when no row matched the filters.
  if (request.method == "PATCH" && !wantsRepresentation(request)) return HttpResponse::noContent();
  return rowsResponse(request, project(std::move(*rows)));
}

}  // namespace penlore::backend
