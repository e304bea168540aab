/*
 * Puts a project tree into a saved order, rearranging the JSON arrays in place. sortTree looks up
 * one id list per project and per section, and sortByOrder turns each list into numeric ranks and
 * sorts by them. A failed lookup gives an empty list, which sortByOrder takes as "leave alone".
 */
#include "store/tree_order.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>

namespace penlore::store {

using nlohmann::json;

namespace {

std::vector<std::string> idsOf(const json& list) {
  std::vector<std::string> ids;
  if (!list.is_array()) return ids;
  for (const json& id : list) {
    // Entries that are not strings are skipped and later ids move up: ["a", 5, "b"] gives a and b
    // the places 0 and 1.
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

}  // namespace

std::vector<std::string> orderList(const json& order, const std::string& section) {
  if (!order.is_object()) return {};
  auto found = order.find(section);
  return found != order.end() ? idsOf(*found) : std::vector<std::string>();
}

std::vector<std::string> scriptOrderList(const json& order, const std::string& projectId) {
  if (!order.is_object()) return {};
  auto scripts = order.find("scripts");
  if (scripts == order.end() || !scripts->is_object()) return {};
  auto found = scripts->find(projectId);
  return found != scripts->end() ? idsOf(*found) : std::vector<std::string>();
}

void sortByOrder(json& items, const std::vector<std::string>& ids) {
  if (ids.empty() || !items.is_array()) return;
  std::unordered_map<std::string, std::size_t> place;
  // emplace keeps the first place of a repeated id.
  for (std::size_t i = 0; i < ids.size(); ++i) place.emplace(ids[i], i);
  // With ids b, a and items a, x, b the ranks are 1, 2, 0, so the result is b, a, x.
  auto rank = [&place](const json& item) {
    auto id = item.is_object() ? item.find("id") : item.end();
    if (!item.is_object() || id == item.end() || !id->is_string()) return place.size();
    auto at = place.find(id->get<std::string>());
    return at != place.end() ? at->second : place.size();
  };
  // Each rank is worked out once, before its item is moved, so comparisons need no lookups.
  std::vector<std::pair<std::size_t, json>> ranked;
  ranked.reserve(items.size());
  for (json& item : items) ranked.emplace_back(rank(item), std::move(item));
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json sorted = json::array();
  for (auto& entry : ranked) sorted.push_back(std::move(entry.second));
  items = std::move(sorted);
}

void sortTree(json& privateProjects, json& publicProjects, const json& order) {
  for (json* section : {&privateProjects, &publicProjects}) {
    for (json& project : *section) {
      if (!project.is_object()) continue;
      auto scripts = project.find("scripts");
      auto id = project.find("id");
      // Without a string id there is no list to look up, so the scripts stay as they are.
      if (scripts == project.end() || id == project.end() || !id->is_string()) continue;
      sortByOrder(*scripts, scriptOrderList(order, id->get<std::string>()));
    }
  }
  sortByOrder(privateProjects, orderList(order, "privateProjects"));
  sortByOrder(publicProjects, orderList(order, "publicProjects"));
}

}  // namespace penlore::store
