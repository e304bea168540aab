/*
 * Copies chosen fields out of a JSON object and writes changes back, reporting which values
 * differed.
 */
#include "store/field_values.h"

#include <nlohmann/json.hpp>

namespace penlore::store {

nlohmann::json pickFields(const nlohmann::json& values, const Observable::Fields& fields,
                          const Observable::Fields& all) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& field : fields.empty() ? all : fields) {
    if (auto found = values.find(field); found != values.end()) out[field] = *found;
  }
  return out;
}

Observable::Fields assignFields(nlohmann::json& values, const nlohmann::json& changes) {
  Observable::Fields changed;
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    // operator[] adds a missing field as null, so setting an absent field to null stores it but
    // does not report it.
    nlohmann::json& current = values[it.key()];
    if (current == it.value()) continue;
    current = it.value();
    changed.push_back(it.key());
  }
  return changed;
}

}  // namespace penlore::store
