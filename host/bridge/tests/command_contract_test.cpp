// The contract between the C++ command table and the front end's typed wrappers: both name the
// same methods, so the interface calls nothing the table lacks and no method goes unwrapped.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "common/log.h"
#include "common/scheduler.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"

namespace penlore::host {
namespace {

namespace fs = std::filesystem;

std::set<std::string> wrapperMethodNames(const std::string& text) {
  // Comments may show the form without being a wrapper.
  static const std::regex comments(R"(/\*[\s\S]*?\*/|//[^\n]*)");
  const std::string source = std::regex_replace(text, comments, "");
  // `call("editor.apply", ...)` or `call<Patch>("editor.apply", ...)`
  static const std::regex call(R"(\bcall\s*(?:<[^>()]*>)?\s*\(\s*["'`]([A-Za-z][\w.]*)["'`])");
  std::set<std::string> names;
  for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

TEST(CommandContract, WrapperParserFindsLiteralMethodNamesOnly) {
  const std::string sample = R"(
    private call<T>(method: string, params: unknown = {}): Promise<T> { return this.bridge.call<T>(method, params); }
    a() { return this.call("editor.snapshot", {}); }
    b() { return this.call<Patch>( 'editor.apply', { version, ops }); }
    // Keep the form `call("method.name", ...)`.
    /* call("nor.this") */
    recall("not.this");
  )";
  EXPECT_EQ(wrapperMethodNames(sample), (std::set<std::string>{"editor.snapshot", "editor.apply"}));
}

TEST(CommandContract, FrontEndWrappersNameExactlyTheRegisteredMethods) {
  const fs::path api = fs::path(PENLORE_SOURCE_DIR) / "ui" / "bridge" / "api.ts";
  if (!fs::exists(api)) GTEST_SKIP() << api << " does not exist yet";
  std::ifstream in(api);
  std::stringstream text;
  text << in.rdbuf();
  const std::set<std::string> wrapped = wrapperMethodNames(text.str());

  common::LogCapture logs;
  const fs::path dir = fs::temp_directory_path() / ("penlore-contract-" + std::to_string(::getpid()));
  workspace::App app(std::make_unique<common::ManualScheduler>());
  workspace::AppOptions options;
  options.dataDirectory = dir / "data";
  options.configDirectory = dir / "config";
  workspace::AppInitializer initializer(app, options);
  workspace::registerCommands(app, initializer);
  const auto names = app.commandNames();
  const std::set<std::string> registered(names.begin(), names.end());
  fs::remove_all(dir);

  ASSERT_FALSE(registered.empty());
  for (const auto& name : wrapped) {
    EXPECT_TRUE(registered.count(name)) << "ui/bridge/api.ts calls \"" << name << "\", which the C++ table lacks";
  }
  for (const auto& name : registered) {
    EXPECT_TRUE(wrapped.count(name)) << "the C++ table registers \"" << name << "\", which ui/bridge/api.ts does not wrap";
  }
}

}  // namespace
}  // namespace penlore::host
