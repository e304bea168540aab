#pragma once
// The whole program for the benchmarks that go through the bridge's methods: a data folder of
// its own under the temporary directory, the manual clock, no backend, and the open script's
// content replaced by the given stored document. Torn down and removed at the end.

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/scheduler.h"
#include "editor/editor.h"
#include "sync/backend_config.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"

namespace penlore::bench {

struct BenchProgram {
  BenchProgram(const std::string& name, const std::string& storedDocument)
      : root(std::filesystem::temp_directory_path() / ("penlore-" + name + "-bench-" + std::to_string(::getpid()))),
        app(std::make_unique<common::ManualScheduler>()) {
    std::filesystem::remove_all(root);
    workspace::AppOptions options;
    options.dataDirectory = root / "data";
    options.configDirectory = root / "config";
    options.cloud.backend = sync::BackendConfig{};
    options.cloud.watchNetwork = false;
    initializer = std::make_unique<workspace::AppInitializer>(app, options);
    workspace::registerCommands(app, *initializer);
    initializer->start();
    clock().runPending();
    (void)session().editor()->replaceContent(storedDocument);
  }
  ~BenchProgram() {
    initializer->teardown([] {});
    clock().advance(5000);
    initializer.reset();
    std::filesystem::remove_all(root);
  }
  BenchProgram(const BenchProgram&) = delete;
  BenchProgram& operator=(const BenchProgram&) = delete;

  common::ManualScheduler& clock() { return static_cast<common::ManualScheduler&>(app.scheduler()); }
  workspace::ScriptSession& session() { return *initializer->session(); }
  // Invokes a method and runs the loop until what is due has run; the answer, if one came.
  common::Result<nlohmann::json> invoke(const std::string& method, const nlohmann::json& params) {
    std::optional<common::Result<nlohmann::json>> out;
    app.invoke(method, params, [&](common::Result<nlohmann::json> r) { out = std::move(r); });
    clock().runPending();
    return out.value_or(common::Result<nlohmann::json>::failure("no answer"));
  }

  std::filesystem::path root;
  workspace::App app;
  std::unique_ptr<workspace::AppInitializer> initializer;
};

}  // namespace penlore::bench
