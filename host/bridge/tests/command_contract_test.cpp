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
#include "workspace/shortcut_actions.h"
#include "workspace/shortcut_global_actions.h"

namespace penlore::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drops // and /* */ comments (comments may show the form without being a wrapper).
std::string withoutComments(const std::string& text) {
  // Works on the bare characters and does not track quotes, so // inside a string literal also
  // drops the rest of its line.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      // An unclosed comment runs to the end of the text. The loop must stop here, because its ++i
      // would wrap npos round to 0 and start over.
      if (i == std::string::npos) break;
      // The search left i on the newline and the loop steps past it, so it is put back by hand to
      // keep the lines apart.
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      // Moves from the star to the slash; the loop's own step then leaves the comment.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The literal method names of `call("editor.apply", ...)` and `call<Patch>("editor.apply", ...)`.
std::set<std::string> wrapperMethodNames(const std::string& text) {
  const std::string source = withoutComments(text);
  // The cast is needed because isalnum is undefined for negative char values, which bytes outside
  // ASCII can be.
  auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  std::set<std::string> names;
  for (std::size_t at = source.find("call"); at != std::string::npos; at = source.find("call", at + 4)) {
    // Drops names that merely end in call, such as recall(; in this.call( the character before is
    // a dot, which passes.
    if (at > 0 && isWord(source[at - 1])) continue;
    std::size_t i = at + 4;
    auto skipSpace = [&] {
      while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
    };
    skipSpace();
    if (i < source.size() && source[i] == '<') {  // type arguments
      const std::size_t close = source.find('>', i);
      // Type arguments end at the first '>', so nested ones do not match: after call<A<B> comes
      // another '>' and the place is passed over. With no parenthesis at all find_first_of gives
      // npos, which is never below close.
      if (close == std::string::npos || source.find_first_of("()", i) < close) continue;
      i = close + 1;
      skipSpace();
    }
    // Also drops longer words: in callback( the character after call is b.
    if (i >= source.size() || source[i] != '(') continue;
    ++i;
    skipSpace();
    // A call whose first argument is a variable or a parameter declaration, as in the generic call
    // helper, names no method and is skipped.
    if (i >= source.size() || (source[i] != '"' && source[i] != '\'' && source[i] != '`')) continue;
    const char quote = source[i++];
    const std::size_t close = source.find(quote, i);
    if (close == std::string::npos) continue;
    const std::string name = source.substr(i, close - i);
    // Letters, digits, underscores and dots after a leading letter. A template literal with a
    // ${...} part fails this and is not taken for a name.
    if (!name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.") ==
            std::string::npos) {
      names.insert(name);
    }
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
  // Four of the six places are left out: the helper that takes a variable, the two in comments,
  // and recall.
  EXPECT_EQ(wrapperMethodNames(sample), (std::set<std::string>{"editor.snapshot", "editor.apply"}));
}

TEST(CommandContract, FrontEndWrappersNameExactlyTheRegisteredMethods) {
  const fs::path api = fs::path(PENLORE_SOURCE_DIR) / "ui" / "bridge" / "api.ts";
  // A tree without the front end skips the test instead of failing it.
  if (!fs::exists(api)) GTEST_SKIP() << api << " does not exist yet";
  std::ifstream in(api);
  std::stringstream text;
  text << in.rdbuf();
  const std::set<std::string> wrapped = wrapperMethodNames(text.str());

  common::LogCapture logs;
  // The process id keeps test runs going on at the same time out of each other's directories.
  const fs::path dir = fs::temp_directory_path() / ("penlore-contract-" + std::to_string(::getpid()));
  workspace::App app(std::make_unique<common::ManualScheduler>());
  workspace::AppOptions options;
  options.dataDirectory = dir / "data";
  options.configDirectory = dir / "config";
  workspace::AppInitializer initializer(app, options);
  workspace::registerCommands(app, initializer);
  const auto names = app.commandNames();
  const std::set<std::string> registered(names.begin(), names.end());
  // Removed before the first assertion, since a failed ASSERT returns at once and would leave the
  // directory behind. A directory that was never created is no error.
  fs::remove_all(dir);

  // With an empty table the second loop below would pass without checking anything.
  ASSERT_FALSE(registered.empty());
  // Both directions use EXPECT, so one run lists every name that differs and not just the first.
  for (const auto& name : wrapped) {
    EXPECT_TRUE(registered.count(name)) << "ui/bridge/api.ts calls \"" << name << "\", which the C++ table lacks";
  }
  for (const auto& name : registered) {
    EXPECT_TRUE(wrapped.count(name)) << "the C++ table registers \"" << name << "\", which ui/bridge/api.ts does not wrap";
  }
}

// A file that cannot be opened gives an empty text, which is not JSON, so a missing catalogue
// shows up as a parse failure under its language code.
std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The core's keyboard actions are the whole vocabulary: its editor-scope ones are the editor's
// actions, every global one but search (the search button's) runs in the core's global
// dispatcher, and every one has its label and description in each catalogue.
TEST(CommandContract, EveryKeyboardActionOfTheCoreHasItsHandlerAndItsTexts) {
  std::vector<std::string> editorScoped;
  std::set<std::string> global;
  for (const auto& action : workspace::shortcutActions()) {
    if (std::string(action.scope) == "editor") editorScoped.emplace_back(action.id);
    else global.insert(action.id);
  }
  auto definitions = common::parseJson(editor::editorDefinitionsJson());
  ASSERT_TRUE(definitions);
  std::vector<std::string> coreActions = (*definitions)["editorActions"].get<std::vector<std::string>>();
  // Sorting makes the comparison independent of order while an action listed twice still counts,
  // which a set would hide.
  std::sort(coreActions.begin(), coreActions.end());
  std::sort(editorScoped.begin(), editorScoped.end());
  EXPECT_EQ(editorScoped, coreActions);

  for (const auto& id : global) {
    // The inequality is the expected answer: false for openSearchDialog, true for the other global
    // actions.
    EXPECT_EQ(workspace::runsInGlobalDispatcher(id), id != "openSearchDialog") << id;
  }

  for (const char* code : {"en", "fr", "de", "es", "pt", "ru", "tr", "zh"}) {
    auto catalogue = common::parseJson(readText(fs::path(PENLORE_SOURCE_DIR) / "resources" / "locales" / (std::string(code) + ".json")));
    ASSERT_TRUE(catalogue) << code;
    // The catalogue is not const, so a missing section is added as null here, and contains() on
    // null is simply false.
    const json& shortcuts = (*catalogue)["settings"]["shortcuts"];
    for (const auto& action : workspace::shortcutActions()) {
      for (const char* text : {"label", "description"}) {
        // shortcuts is const, and [] on a const object needs the key to exist, so contains() is
        // asked first at each level.
        const json* leaf = shortcuts.contains("actions") && shortcuts["actions"].contains(action.id)
                               ? &shortcuts["actions"][action.id]
                               : nullptr;
        EXPECT_TRUE(leaf && leaf->contains(text) && (*leaf)[text].is_string())
            << code << ": settings.shortcuts.actions." << action.id << "." << text;
      }
    }
    for (const auto& category : workspace::shortcutCategories()) {
      EXPECT_TRUE(shortcuts["categories"].contains(category)) << code << ": " << category;
    }
    // The loop above looked up each core action, so with distinct ids an equal count leaves no
    // room for an extra entry in the catalogue.
    EXPECT_EQ(shortcuts["actions"].size(), workspace::shortcutActions().size()) << code << ": no action the core lacks";
  }
}

}  // namespace
}  // namespace penlore::host
