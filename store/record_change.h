#pragma once
// One change of a set that RecordService::applyChanges writes together: a save (merge `record`
// into the stored record, after removing the stored fields named in `drop`) or, with `remove`,
// a delete of record["id"].

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace penlore::store {

struct RecordChange {
  std::string collection;
  nlohmann::json record;
  std::vector<std::string> drop;
  bool remove = false;
};

}  // namespace penlore::store
