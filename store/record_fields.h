#pragma once
// Reading one field of a stored record whatever its shape: a text (empty when missing or not a
// text) and a flag (true, or 1 as a field query returns it).

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace penlore::store {

std::string textField(const nlohmann::json& record, const char* field);
bool flagField(const nlohmann::json& record, const char* field);

}  // namespace penlore::store
