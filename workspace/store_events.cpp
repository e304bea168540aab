/*
 * Has the store call values for the fields of each notification and emits the result; app is
 * captured by reference, so it must outlive the observation.
 */
#include "workspace/store_events.h"

#include <nlohmann/json.hpp>

#include "workspace/app.h"

namespace penlore::workspace {

store::Observable::ObserverId forwardStore(App& app, store::Observable& observable, std::string name,
                                           StoreValues values) {
  return observable.observe([&app, name = std::move(name), values = std::move(values)](
                                const store::Observable::Fields& fields) {
    app.emit("store", Json{{"store", name}, {"changes", values(fields)}});
  });
}

}  // namespace penlore::workspace
