#pragma once
// One run of the program on a test's data folder: App, initializer and command table, on the
// manual clock and local only.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "common/log.h"
#include "common/scheduler.h"
#include "sync/backend_config.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/tests/reply.h"

namespace penlore::workspace::testing {

// One run of the program on the test's data: App, initializer and command table.
struct ProgramRun {
  explicit ProgramRun(const std::filesystem::path& root, bool desktopMode = true)
      : app(std::make_unique<common::ManualScheduler>()) {
    AppOptions options;
    options.desktopMode = desktopMode;
    options.dataDirectory = root / "data";
    options.configDirectory = root / "config";
    options.cloud.backend = sync::BackendConfig{};  // local only, whatever the environment says
    options.cloud.watchNetwork = false;
    initializer = std::make_unique<AppInitializer>(app, options);
    registerCommands(app, *initializer);
  }
  common::ManualScheduler& clock() { return static_cast<common::ManualScheduler&>(app.scheduler()); }
  // Starts the program and runs what start-up posted (the user's loads, the script opening).
  void start() {
    initializer->start();
    clock().runPending();
  }
  common::Result<nlohmann::json> invoke(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    std::optional<common::Result<nlohmann::json>> out;
    app.invoke(method, params, [&](common::Result<nlohmann::json> r) { out = std::move(r); });
    if (!out) clock().runPending();
    EXPECT_TRUE(out.has_value()) << method << " did not answer";
    return testing::asReceived(out.value_or(common::Result<nlohmann::json>::failure("no answer")));
  }
  // A call that must succeed: its answer, or null after a failed expectation.
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    auto out = invoke(method, params);
    EXPECT_TRUE(out.ok()) << method << ": " << out.errorMessage();
    return out.ok() ? out.value() : nlohmann::json();
  }
  // Closes the window: flush, shutdown handlers, database closed.
  void close() {
    bool done = false;
    initializer->teardown([&] { done = true; });
    clock().advance(5000);
    EXPECT_TRUE(done);
  }
  App app;
  std::unique_ptr<AppInitializer> initializer;
};

// A test with a data folder of its own (named after the test, removed afterwards) and the log
// lines it wrote.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root = std::filesystem::temp_directory_path() /
           ("penlore-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name());
    std::filesystem::remove_all(root);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  common::LogCapture logs;
  std::filesystem::path root;
};

}  // namespace penlore::workspace::testing
