/*
 * Checks and converts one named value at a time: the lookup comes first, then the type test, and
 * only then is the value read, so a wrong type leaves as BadParams instead of an exception of the
 * JSON library.
 */
#pragma once
// Readers of a bridge method's params object. A parameter that is missing or of the wrong kind
// throws BadParams, which the method answers as its request's error.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace penlore::workspace::params {

using Json = nlohmann::json;

struct BadParams : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline const Json& param(const Json& params, const char* name) {
  auto found = params.find(name);
  if (found == params.end()) throw BadParams(std::string(name) + " is required");
  return *found;
}

// `fallback` stands in for a missing parameter.
inline bool boolean(const Json& params, const char* name = "value", std::optional<bool> fallback = std::nullopt) {
  // Only absence brings in the fallback: with fallback true, {} gives true but {"value":null}
  // throws.
  if (fallback && params.find(name) == params.end()) return *fallback;
  const Json& value = param(params, name);
  if (!value.is_boolean()) throw BadParams(std::string(name) + " must be a boolean");
  return value.get<bool>();
}

inline double number(const Json& params, const char* name = "value") {
  const Json& value = param(params, name);
  // Integers count as numbers too, so 3 is returned as 3.0.
  if (!value.is_number()) throw BadParams(std::string(name) + " must be a number");
  return value.get<double>();
}

inline std::size_t index(const Json& params, const char* name) {
  const Json& value = param(params, name);
  // 3.0 is held as a floating-point value and refused, as is -1. An unsigned value beyond the long
  // long range turns negative in this test and is refused too.
  if (!value.is_number_integer() || value.get<long long>() < 0) {
    throw BadParams(std::string(name) + " must be a whole number of 0 or more");
  }
  return value.get<std::size_t>();
}

inline std::string text(const Json& params, const char* name) {
  const Json& value = param(params, name);
  if (!value.is_string()) throw BadParams(std::string(name) + " must be a string");
  return value.get<std::string>();
}

inline std::optional<std::string> textOrNone(const Json& params, const char* name) {
  auto found = params.find(name);
  // Null and absent both mean none; "" is returned as an empty string.
  if (found == params.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw BadParams(std::string(name) + " must be a string or null");
  return found->get<std::string>();
}

}  // namespace penlore::workspace::params
