// The sync toasts as the running program raises them: the platform's network going and coming
// back, and a queue item that newly failed five times, as "toast" events in messages.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "store/database.h"
#include "store/database_provider.h"
#include "sync/network_monitor.h"
#include "workspace/tests/program_run.h"

namespace penlore::workspace {
namespace {

using nlohmann::json;

class SyncToastsTest : public testing::ProgramTest {};

// Builds the app by hand instead of through the shared program run, so that its own network
// monitor can be passed in. The monitor is declared first because the options keep a pointer to
// it, and locals are destroyed in reverse order.
TEST_F(SyncToastsTest, NetworkChangesAndANewlyFailedItemRaiseTheirToasts) {
  sync::ManualNetworkMonitor network;
  App app(std::make_unique<common::ManualScheduler>());
  AppOptions options;
  options.dataDirectory = root / "data";
  options.configDirectory = root / "config";
  options.cloud.backend = sync::BackendConfig{};
  options.cloud.watchNetwork = false;
  options.cloud.network = &network;
  AppInitializer initializer(app, options);
  registerCommands(app, initializer);
  std::vector<json> toasts;
  app.subscribe([&](const std::string& event, const json& data) {
    if (event == "toast") toasts.push_back(data);
  });
  auto& clock = static_cast<common::ManualScheduler&>(app.scheduler());
  initializer.start();
  clock.runPending();
  // Startup may raise toasts of its own; dropping them lets the counts below start from zero.
  toasts.clear();

  network.setAvailable(false);
  network.setAvailable(true);
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0]["type"], "warning");
  EXPECT_EQ(toasts[0]["title"], json::parse(R"([{"key":"toasts.sync.youreOffline"}])"));
  EXPECT_EQ(toasts[1]["type"], "success");
  EXPECT_EQ(toasts[1]["title"], json::parse(R"([{"key":"toasts.sync.connectionRestored"}])"));

  // Five failures, without and with an error text: one toast each, shown for 8000 ms.
  auto database = initializer.database().get();
  ASSERT_TRUE(database.ok()) << database.errorMessage();
  for (const auto& [id, error] : {std::pair<std::string, std::string>{"scene-aaaaaaaa-aaa", ""},
                                  {"scene-bbbbbbbb-bbb", "row refused"}}) {
    json item = {{"id", "scenes-" + id + "-1-abcde"}, {"collectionName", "scenes"}, {"documentId", id},
                 {"operation", "update"}, {"retryCount", 5}, {"createdAt", 1700000000000.0}};
    // Without an error text the key is left out of the row altogether, which is the case that gets
    // the general message below.
    if (!error.empty()) item["error"] = error;
    ASSERT_TRUE(database.value()->insert("sync_queue", item).ok());
  }
  toasts.clear();
  // The answer may arrive only when the scheduler runs, so pending tasks run before it is checked.
  // Both inserted rows must count as failed, on the first read and on the second.
  auto readStatus = [&] {
    std::optional<common::Result<json>> status;
    app.invoke("sync.status", json::object(), [&](common::Result<json> r) { status = std::move(r); });
    clock.runPending();
    ASSERT_TRUE(status && status->ok());
    EXPECT_EQ(status->value()["failed"], 2);
  };
  readStatus();
  ASSERT_EQ(toasts.size(), 2u);
  // The title joins a translation key with literal text: the leading space separates the
  // translated words from the collection name.
  for (const json& toast : toasts) {
    EXPECT_EQ(toast["type"], "error");
    EXPECT_EQ(toast["durationMs"], 8000);
    EXPECT_EQ(toast["title"], json::parse(R"([{"key":"toasts.sync.syncFailed"},{"text":" scenes"}])"));
  }
  // Toasts follow the order of insertion here: the row without an error gets the translated
  // general message, the other its own error text untranslated.
  EXPECT_EQ(toasts[0]["description"], json::parse(R"([{"key":"toasts.sync.failedToSyncMultipleAttempts"}])"));
  EXPECT_EQ(toasts[1]["description"], json::parse(R"([{"text":"row refused"}])"));
  readStatus();
  EXPECT_EQ(toasts.size(), 2u) << "a failed item raises its toast once";

  bool closed = false;
  // Teardown reports completion through a callback, so the clock moves on before the flag is
  // checked.
  initializer.teardown([&] { closed = true; });
  clock.advance(5000);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace penlore::workspace
