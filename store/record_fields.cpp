/*
 * Reads one field by value, giving empty text or false instead of an error for a missing field,
 * wrong type or non-object record.
 */
#include "store/record_fields.h"

#include <nlohmann/json.hpp>

namespace penlore::store {

std::string textField(const nlohmann::json& record, const char* field) {
  if (!record.is_object()) return {};
  auto found = record.find(field);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool flagField(const nlohmann::json& record, const char* field) {
  if (!record.is_object()) return false;
  auto found = record.find(field);
  if (found == record.end()) return false;
  // Numbers are true unless zero; a text such as "true" gives false.
  return found->is_boolean() ? found->get<bool>() : found->is_number() && found->get<double>() != 0;
}

}  // namespace penlore::store
