#pragma once
// The editor's vocabulary as the front end takes it from the core (bridge method
// "editor.definitions"), so the interface holds no copy of its own:
//   {"elementTypes":["heading",...],
//    "editorActions":["formatHeading",...],
//    "keyboardFlow":[{"type":"heading","enter":"action","tab":"action","shiftTab":"transition"},...]}
// ("enter" is null where Enter keeps the type).

#include <string>

namespace penlore::editor {

std::string editorDefinitionsJson();

}  // namespace penlore::editor
