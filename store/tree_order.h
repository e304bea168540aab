#pragma once
// The tree order: {"privateProjects":[ids],"publicProjects":[ids],"scripts":{projectId:[ids]}},
// kept as JSON text with the user's preferences. Sorting by it is stable: listed items by their
// place in the list, then unlisted ones in the order they came; ids that match nothing are
// ignored, and an empty or missing list leaves the order as it is.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace penlore::store {

// The ids of one list of the order (a section's projects, or a project's scripts); empty when
// the list is missing or not a list.
std::vector<std::string> orderList(const nlohmann::json& order, const std::string& section);
std::vector<std::string> scriptOrderList(const nlohmann::json& order, const std::string& projectId);

// Sorts items (objects with an "id") by their place in `ids`.
void sortByOrder(nlohmann::json& items, const std::vector<std::string>& ids);

// Sorts both sections and every project's scripts of the tree by the order.
void sortTree(nlohmann::json& privateProjects, nlohmann::json& publicProjects, const nlohmann::json& order);

}  // namespace penlore::store
