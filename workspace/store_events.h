#pragma once
// Forwards a store's notifications to the front end as "store" events
// ({"store": <name>, "changes": {field: value}}), the values read when the change is notified.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

#include "store/observable.h"

namespace penlore::workspace {

class App;

using StoreValues = std::function<nlohmann::json(const store::Observable::Fields& fields)>;

store::Observable::ObserverId forwardStore(App& app, store::Observable& observable, std::string name,
                                           StoreValues values);

}  // namespace penlore::workspace
