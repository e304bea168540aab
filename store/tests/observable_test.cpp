/*
 * Checks that observers are called in the order they were added, that one removed in the middle of
 * a notification is skipped while later ones still hear it, and that an empty field list notifies
 * nobody.
 */
#include "store/observable.h"

#include <gtest/gtest.h>

#include <memory>

namespace penlore::store {
namespace {

class Counter : public Observable {
 public:
  void change(const Fields& fields) { notify(fields); }
};

TEST(Observable, AnObserverRemovedDuringNotificationIsNotCalled) {
  Counter counter;
  std::vector<std::string> heard;
  // Declared before the first observer, which captures it by reference and reads the id assigned
  // further down.
  Observable::ObserverId second = 0;
  auto owner = std::make_unique<std::string>("sidebar");
  counter.observe([&](const Observable::Fields&) {
    heard.push_back("first");
    // The first observer closes the view that owns the second one.
    counter.unobserve(second);
    owner.reset();
  });
  second = counter.observe([&](const Observable::Fields&) { heard.push_back(*owner); });
  counter.observe([&](const Observable::Fields& fields) { heard.push_back(fields.front()); });
  counter.change({"activeScriptId"});
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "activeScriptId"}));
  heard.clear();
  counter.change({});
  EXPECT_TRUE(heard.empty()) << "an operation that changed nothing notified";
}

}  // namespace
}  // namespace penlore::store
