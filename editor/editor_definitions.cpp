/*
 * Writes the element types, the editor action names and the keyboard transitions as one JSON
 * object. The values come from the same enumeration, action list and successor functions that the
 * core exposes, so a change there reaches the front end without an edit here.
 */
#include "editor/editor_definitions.h"

#include "common/json.h"
#include "editor/editor_actions.h"
#include "editor/element_type.h"
#include "editor/keyboard_flow.h"

namespace penlore::editor {

std::string editorDefinitionsJson() {
  std::string out = "{\"elementTypes\":[";
  bool first = true;
  for (ElementType type : kAllElementTypes) {
    if (!first) out += ',';
    first = false;
    common::appendJsonString(out, elementTypeName(type));
  }
  out += "],\"editorActions\":[";
  first = true;
  for (std::string_view name : editorActionNames()) {
    if (!first) out += ',';
    first = false;
    common::appendJsonString(out, name);
  }
  out += "],\"keyboardFlow\":[";
  first = true;
  for (ElementType type : kAllElementTypes) {
    if (!first) out += ',';
    first = false;
    out += "{\"type\":";
    common::appendJsonString(out, elementTypeName(type));
    out += ",\"enter\":";
    // An empty optional means that Enter has no successor type; the two Tab lookups return a type
    // directly and need no null case.
    if (auto enter = enterSuccessor(type)) common::appendJsonString(out, elementTypeName(*enter));
    else out += "null";
    out += ",\"tab\":";
    common::appendJsonString(out, elementTypeName(tabSuccessor(type)));
    out += ",\"shiftTab\":";
    common::appendJsonString(out, elementTypeName(shiftTabSuccessor(type)));
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace penlore::editor
