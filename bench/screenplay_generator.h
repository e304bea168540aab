#pragma once
// A deterministic screenplay of a given number of blocks for benchmarks: scenes of a heading,
// action, and exchanges of character cue, parenthetical and dialogue, with a transition now and
// then, at the proportions of a typical feature script (about 15 blocks a page).

#include <string>

#include "editor/document.h"
#include "editor/nodes.h"

namespace penlore::bench {

inline editor::Document generateScreenplay(std::size_t blocks) {
  using editor::ElementType;
  static const char* kNames[] = {"MARY", "JOHN", "DETECTIVE HARRIS", "OLD WOMAN", "KID"};
  static const char* kPlaces[] = {"INT. KITCHEN - DAY", "EXT. HARBOUR - NIGHT",
                                  "INT. POLICE STATION - CONTINUOUS", "EXT. ROOFTOP - DAWN"};
  editor::Document doc;
  std::size_t i = 0;
  unsigned seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  while (doc.size() < blocks) {
    doc.appendBlock(editor::makeScriptParagraph(ElementType::Heading, kPlaces[i % 4]));
    doc.appendBlock(editor::makeScriptParagraph(
        ElementType::Action,
        "Rain hammers the windows. " + std::string(kNames[i % 5]) +
            " crosses the room, picks up the photograph and studies it for a long moment."));
    for (int exchange = 0; exchange < 4 && doc.size() < blocks; ++exchange) {
      doc.appendBlock(editor::makeScriptParagraph(ElementType::Character, kNames[next() % 5]));
      if (next() % 4 == 0)
        doc.appendBlock(editor::makeScriptParagraph(ElementType::Parenthetical, "(quietly)"));
      doc.appendBlock(editor::makeScriptParagraph(
          ElementType::Dialogue, "I told you already, I was nowhere near the harbour that night. "
                                 "Ask anyone."));
    }
    if (i % 5 == 4) doc.appendBlock(editor::makeScriptParagraph(ElementType::Transition, "CUT TO:"));
    ++i;
  }
  while (doc.size() > blocks) doc.eraseBlock(doc.size() - 1);
  return doc;
}

}  // namespace penlore::bench
