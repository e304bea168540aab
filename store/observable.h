#pragma once
// Observers of a store: each operation notifies them once with the names of the fields it
// changed.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace penlore::store {

class Observable {
 public:
  using Fields = std::vector<std::string>;
  using Observer = std::function<void(const Fields& changed)>;
  using ObserverId = std::uint64_t;

  ObserverId observe(Observer observer) {
    observers_.emplace_back(++lastId_, std::move(observer));
    return lastId_;
  }
  void unobserve(ObserverId id) {
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
      if (it->first == id) {
        observers_.erase(it);
        return;
      }
    }
  }

 protected:
  void notify(const Fields& changed) {
    if (changed.empty()) return;
    // Observers may (un)subscribe while being notified; one removed by an earlier observer of
    // this round is not called, as its owner may be gone.
    auto snapshot = observers_;
    for (const auto& [id, observer] : snapshot) {
      if (isObserving(id)) observer(changed);
    }
  }

 private:
  bool isObserving(ObserverId id) const {
    for (const auto& entry : observers_) {
      if (entry.first == id) return true;
    }
    return false;
  }

  std::vector<std::pair<ObserverId, Observer>> observers_;
  ObserverId lastId_ = 0;
};

}  // namespace penlore::store
