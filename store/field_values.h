#pragma once
// Stores whose fields are JSON values kept in one object: reading a set of fields for the front
// end's mirror, and writing changes while collecting the names of the fields that changed.

#include <nlohmann/json_fwd.hpp>

#include "store/observable.h"

namespace penlore::store {

// The named fields of `values` ({field: value}); every field of `all` when `fields` is empty.
nlohmann::json pickFields(const nlohmann::json& values, const Observable::Fields& fields,
                          const Observable::Fields& all);

// Writes `changes` ({field: value}) into `values`; returns the fields whose value changed.
Observable::Fields assignFields(nlohmann::json& values, const nlohmann::json& changes);

}  // namespace penlore::store
