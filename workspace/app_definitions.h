#pragma once
// The lists and rules the interface draws from, all the core's: the views and what each shows
// beside its main content, the settings tabs, the languages, the theme settings, the UI store's
// initial values and bounds, and the keyboard actions with their categories. Fixed for the life
// of the process; the front end reads them once ("app.definitions").

#include <nlohmann/json_fwd.hpp>

namespace penlore::workspace {

nlohmann::json appDefinitionsJson();

}  // namespace penlore::workspace
