/*
 * Replays editing operations on a stored document without a window. Standard input gives one JSON
 * operation per line, and each is applied in order to one editor that runs on a manual clock. The
 * document and then the caret are printed after the last operation has succeeded, so a failing
 * line leaves standard output empty.
 */
#include <nlohmann/json.hpp>

#include <sstream>

#include "cli/commands.h"
#include "cli/io.h"
#include "common/json.h"
#include "common/scheduler.h"
#include "editor/editor.h"
#include "editor/editor_protocol.h"
#include "editor/stored_form.h"

namespace penlore::cli {

namespace {
std::vector<std::string> splitNames(const std::string& list) {
  std::vector<std::string> names;
  std::stringstream in(list);
  std::string name;
  // Empty names are dropped and spaces are kept: "ADA,,BOB," gives ADA and BOB.
  while (std::getline(in, name, ','))
    if (!name.empty()) names.push_back(name);
  return names;
}
}  // namespace

int runEdit(const Args& args) {
  std::string path;
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--characters" && i + 1 < args.size()) characters = splitNames(args[++i]);
    else if (path.empty()) path = args[i];
    else return fail("edit takes one document (see penlore-cli edit --help)");
  }
  if (path.empty()) return fail("edit needs a stored document: penlore-cli edit DOC < OPS");
  auto content = readInputFile(path);
  if (!content) return 1;

  common::ManualScheduler clock;
  editor::EditorOptions options;
  // The callback refers to this function's own list, which is declared before the editor and so
  // outlives it.
  options.characters = [&characters] { return characters; };
  editor::Editor editor(clock, options);
  editor.loadContent(*content);
  if (!editor.editable()) return fail("the document does not load");
  (void)editor.takePatch();

  std::istringstream input(readStandardInput());
  std::string line;
  int number = 0;
  while (std::getline(input, line)) {
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto op = common::parseJson(line, 64);
    std::string where = "line " + std::to_string(number) + ": ";
    if (!op) return fail(where + op.errorMessage());
    // The object check comes first because value() throws on JSON of another type.
    if (op->is_object() && op->value("op", std::string()) == "advance") {
      auto ms = op->find("ms");
      if (ms == op->end() || !ms->is_number_integer() || ms->get<std::int64_t>() < 0)
        return fail(where + "advance needs a non-negative \"ms\"");
      // The clock does not follow real time, so this operation is how a script lets time pass for
      // the editor.
      clock.advance(ms->get<std::int64_t>());
      continue;
    }
    auto result = editor::applyEditorOp(editor, *op);
    if (!result) return fail(where + result.errorMessage());
    (void)editor.takePatch();
  }
  std::string out = editor::writeStoredDocument(editor.document());
  out += '\n';
  auto caret = editor.cursorPosition();
  out += caret ? editor::writeCursorPosition(*caret) : std::string("null");
  out += '\n';
  return writeStandardOutput(out);
}

}  // namespace penlore::cli
