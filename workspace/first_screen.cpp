#include "workspace/first_screen.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "editor/editor.h"
#include "editor/editor_definitions.h"
#include "editor/editor_patch.h"
#include "editor/stored_form.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"
#include "workspace/theme_settings.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

// The block the first screen starts at: the top of the document, unless the caret lies further
// down than a screen, where the screen starts a few blocks above it.
std::size_t firstBlock(const editor::Editor& editor, std::size_t count) {
  const editor::PatchSelection selection = editor.patchSelection();
  const editor::NodeKey key =
      selection.kind == editor::PatchSelection::Kind::Node ? selection.node : selection.focusKey;
  if (selection.kind == editor::PatchSelection::Kind::None) return 0;
  const auto index = editor.document().indexOf(key);
  if (!index || *index + 1 <= count * 3 / 4) return 0;
  return *index - std::min<std::size_t>(*index, 10);
}

}  // namespace

std::string firstScreenJson(AppInitializer& initializer, std::size_t count) {
  ScriptSession* session = initializer.session();
  editor::Editor* editor = session ? session->editor() : nullptr;
  if (!editor || !editor->loaded() || session->activeScriptId().empty()) return {};
  const editor::Document& doc = editor->document();
  const std::size_t first = firstBlock(*editor, count);
  const std::size_t end = std::min(doc.size(), first + count);

  std::string out = "{\"scriptId\":";
  out += nlohmann::json(session->activeScriptId()).dump();
  out += ",\"version\":" + std::to_string(editor->version());
  out += ",\"first\":" + std::to_string(first);
  out += ",\"blockCount\":" + std::to_string(doc.size());
  out += ",\"blocks\":[";
  for (std::size_t i = first; i < end; ++i) {
    if (i > first) out += ',';
    out += "{\"key\":" + std::to_string(doc.block(i).key) + ",\"block\":";
    editor::appendStoredBlock(out, doc.block(i));
    out += '}';
  }
  out += "],\"selection\":";
  editor::appendSelectionJson(out, editor->patchSelection());
  out += ",\"definitions\":";
  out += editor::editorDefinitionsJson();
  if (UIStore* ui = initializer.ui()) out += ",\"UIStore\":" + ui->toJson().dump();
  out += '}';
  return out;
}

namespace {

// A JSON data block of the page; never run.
std::string dataElement(const char* id, const std::string& json) {
  std::string element = std::string("<script type=\"application/json\" id=\"") + id + "\">";
  element.reserve(element.size() + json.size() + 16);
  // "<" stands only inside strings in JSON text, where \u003c reads back as the same character.
  for (char c : json) {
    if (c == '<') element += "\\u003c";
    else element += c;
  }
  element += "</script>";
  return element;
}

}  // namespace

std::string firstScreenElement(AppInitializer& initializer) {
  // The theme setting goes with every page, so that the page is drawn in it from the start even
  // where the browser keeps no copy of it yet (a new address).
  std::string elements = dataElement("pl-theme", initializer.theme().toJson().dump());
  const std::string json = firstScreenJson(initializer);
  if (!json.empty()) elements += dataElement("pl-first-screen", json);
  return elements;
}

}  // namespace penlore::workspace
