#pragma once
// Schema migrations: step N turns a version N-1 document of a collection into a version N
// document, or drops it. Opening a collection whose stored documents are older than its schema
// passes every document through the steps from its version up to the current one, in order.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

#include "common/scheduler.h"

namespace penlore::store {

// Migrates one document written at `fromVersion` to `toVersion` of `collection`. Returns the
// changed document, or nothing when a step drops it. `now` fills timestamps a step must set.
std::optional<nlohmann::json> migrateDocument(std::string_view collection,
                                              nlohmann::json document, int fromVersion,
                                              int toVersion, common::Millis now);

}  // namespace penlore::store
