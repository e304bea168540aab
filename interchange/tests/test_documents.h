#pragma once
// Small documents for the interchange tests, written as a list of (type, text) pairs.

#include <string>
#include <string_view>
#include <vector>

#include "editor/document.h"
#include "editor/nodes.h"

namespace penlore::interchange::testing {

struct El {
  std::string type;  // an element type, or "outline", "page-break", "paragraph"
  std::string text;
  std::int64_t format = 0;
};

inline editor::Block blockOf(const El& e) {
  editor::Block b;
  if (e.type == "outline") {
    b = editor::makeOutline(1);
  } else if (e.type == "page-break") {
    return editor::makePageBreak();
  } else if (e.type == "paragraph") {
    b = editor::makePlainParagraph();
  } else {
    b.kind = editor::BlockKind::ScriptParagraph;
    b.scriptType = e.type;
  }
  if (!e.text.empty()) b.children.push_back(editor::makeTextRun(e.text, e.format));
  return b;
}

inline editor::Document docOf(const std::vector<El>& elements) {
  editor::Document doc;
  for (const auto& e : elements) doc.appendBlock(blockOf(e));
  return doc;
}

}  // namespace penlore::interchange::testing
