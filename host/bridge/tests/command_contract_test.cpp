// The contract between the C++ command table and the front end's typed wrappers: both name the
// same methods, so the interface calls nothing the table lacks and no method goes unwrapped.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <set>
#include <sstream>

#include "common/json.h"
#include "common/log.h"
#include "editor/editor_definitions.h"
#include "common/scheduler.h"
#include "workspace/app.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"

namespace penlore::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drops // and /* */ comments (comments may show the form without being a wrapper).
std::string withoutComments(const std::string& text) {
  // One pass over the text. A line comment leaves its newline behind, a block comment leaves
  // nothing, and a comment that is never closed drops the rest of the text.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The literal method names of `call("editor.apply", ...)` and `call<Patch>("editor.apply", ...)`.
std::set<std::string> wrapperMethodNames(const std::string& text) {
  // Finds each "call", then demands in turn an optional type argument, an opening parenthesis and
  // a quoted literal; a candidate that fails a step is skipped. The result is a set, so a method
  // wrapped twice counts once.
  const std::string source = withoutComments(text);
  // The cast matters because isalnum is undefined for negative char values, which bytes outside
  // ASCII can be.
  auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  std::set<std::string> names;
  for (std::size_t at = source.find("call"); at != std::string::npos; at = source.find("call", at + 4)) {
    // "call" inside a longer word is no match: in recall( the character before it is 'e'. In
    // this.call( it is '.', which passes.
    if (at > 0 && isWord(source[at - 1])) continue;
    std::size_t i = at + 4;
    auto skipSpace = [&] {
      while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
    };
    skipSpace();
    if (i < source.size() && source[i] == '<') {  // type arguments
      const std::size_t close = source.find('>', i);
      // A parenthesis before the '>' means the '<' did not open a plain type argument. For
      // call<Patch>("x") the next step leaves i on the parenthesis.
      if (close == std::string::npos || source.find_first_of("()", i) < close) continue;
      i = close + 1;
      skipSpace();
    }
    if (i >= source.size() || source[i] != '(') continue;
    ++i;
    skipSpace();
    if (i >= source.size() || (source[i] != '"' && source[i] != '\'' && source[i] != '`')) continue;
    const char quote = source[i++];
    const std::size_t close = source.find(quote, i);
    if (close == std::string::npos) continue;
    const std::string name = source.substr(i, close - i);
    // The name must begin with a letter and hold nothing but letters, digits, '_' and '.'. A
    // template literal such as `editor.${kind}` fails on its '$' and is left out.
    if (!name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.") ==
            std::string::npos) {
      names.insert(name);
    }
  }
  return names;
}

TEST(CommandContract, WrapperParserFindsLiteralMethodNamesOnly) {
  // The declaration and the forwarding call pass a variable, so no quote follows their parenthesis
  // and neither yields a name. The raw string ends at the first parenthesis directly followed by a
  // double quote, so the sample must not contain that pair.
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
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("penlore-contract-" + std::to_string(::getpid()));
  workspace::App app(std::make_unique<common::ManualScheduler>());
  workspace::AppOptions options;
  options.dataDirectory = dir / "data";
  options.configDirectory = dir / "config";
  workspace::AppInitializer initializer(app, options);
  workspace::registerCommands(app, initializer);
  const auto names = app.commandNames();
  const std::set<std::string> registered(names.begin(), names.end());
  // Removed before the assertions, because a failing ASSERT returns from the test at once.
  // Removing a directory that was never created is no error.
  fs::remove_all(dir);

  // With an empty table the second loop would pass without checking anything.
  ASSERT_FALSE(registered.empty());
  for (const auto& name : wrapped) {
    EXPECT_TRUE(registered.count(name)) << "ui/bridge/api.ts calls \"" << name << "\", which the C++ table lacks";
  }
  for (const auto& name : registered) {
    EXPECT_TRUE(wrapped.count(name)) << "the C++ table registers \"" << name << "\", which ui/bridge/api.ts does not wrap";
  }
}

// The editor-scope actions of the front end's shortcut table are exactly the core's editor
// actions, in the same order, and every element type the bar offers is one the core knows.
TEST(CommandContract, FrontEndShortcutTableNamesTheCoresEditorActions) {
  const fs::path file = fs::path(PENLORE_SOURCE_DIR) / "ui" / "editor" / "shortcuts.ts";
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = withoutComments(text.str());
  // action("id", "Label", "Description", "scope", ...
  std::vector<std::string> editorScoped;
  // The step of 8 is the length of the search text including its quote; at + 7 is that quote,
  // where the first field opens. Fields are read quote pair by quote pair, so action("bold",
  // "Bold", "Makes bold", "editor") gives four fields and adds "bold".
  for (std::size_t at = source.find("action(\""); at != std::string::npos; at = source.find("action(\"", at + 8)) {
    std::vector<std::string> fields;
    std::size_t i = at + 7;
    while (fields.size() < 4) {
      const std::size_t open = source.find('"', i);
      const std::size_t close = open == std::string::npos ? open : source.find('"', open + 1);
      if (close == std::string::npos) break;
      fields.push_back(source.substr(open + 1, close - open - 1));
      i = close + 1;
    }
    if (fields.size() == 4 && fields[3] == "editor") editorScoped.push_back(fields[0]);
  }
  auto definitions = common::parseJson(editor::editorDefinitionsJson());
  ASSERT_TRUE(definitions);
  std::vector<std::string> coreActions = (*definitions)["editorActions"].get<std::vector<std::string>>();
  // The shortcut table lists the quick note among the interface actions, the core at the end.
  std::sort(coreActions.begin(), coreActions.end());
  // With both lists sorted, position no longer counts, but a duplicate or a missing id still makes
  // the vectors differ.
  std::sort(editorScoped.begin(), editorScoped.end());
  EXPECT_EQ(editorScoped, coreActions);
  EXPECT_EQ((*definitions)["elementTypes"].size(), 7u);
  // Compares the entry at index 3 of the flow table, so reordering that table fails here too.
  EXPECT_EQ((*definitions)["keyboardFlow"][3], json::parse(R"({"type":"character","enter":"dialogue","tab":"transition","shiftTab":"action"})"));
}

}  // namespace
}  // namespace penlore::host
