/*
 * Estimates where pages begin without laying out any text. Each element gets a height in lines
 * from its text length and type, and calculatePageStarts adds these up in document order, starting
 * a page at a manual break or when an element and the followers it must stay with no longer fit.
 * Blocks that are neither script paragraphs nor page breaks take no space.
 */
#include "editor/page_metrics.h"

#include <cmath>
#include <string>

#include "common/unicode_text.h"
#include "common/utf8.h"

namespace penlore::editor {

namespace {

struct Item {
  bool pageBreak = false;
  std::size_t index = 0;
  NodeKey key = 0;
  bool typed = false;  // an element with a non-empty element type
  std::string_view type;
  double height = 0;
};

}  // namespace

std::optional<double> metricFor(const ElementMetric (&table)[7], std::string_view type) {
  for (const auto& entry : table)
    if (entry.type == type) return entry.value;
  return std::nullopt;
}

double elementIndent(std::string_view type) {
  if (type == "character") return 144;
  if (type == "dialogue") return 72;
  if (type == "parenthetical") return 108;
  if (type == "transition") return 288;
  return 0;
}

// Each line of the text is trimmed, measured in UTF-16 units and rounded up; a blank one counts as
// 1. For a type without an entry, 56 characters take 2 lines.
int estimateLines(std::string_view text, std::string_view type) {
  if (text.empty()) return 1;
  const double perLine = metricFor(CHARS_PER_LINE, type).value_or(55);
  long lines = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string_view piece = common::trimText(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (piece.empty()) {
      lines += 1;
    } else {
      lines += static_cast<long>(std::ceil(static_cast<double>(common::utf16Length(piece)) / perLine));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return static_cast<int>(std::max(1L, lines));
}

double pageViewHeight(std::string_view text, std::string_view type) {
  double spacing = metricFor(ELEMENT_LINE_HEIGHTS, type).value_or(0);
  if (spacing == 0) spacing = 1;
  return spacing + estimateLines(text, type);
}

std::vector<PageStart> calculatePageStarts(const Document& doc) {
  std::vector<Item> items;
  items.reserve(doc.size());
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const Block& block = doc.block(i);
    if (block.kind == BlockKind::PageBreak) {
      items.push_back(Item{true, i, block.key});
      continue;
    }
    if (block.kind != BlockKind::ScriptParagraph) continue;
    Item item;
    item.index = i;
    item.key = block.key;
    // The view points into the block's own string, so the document must not change while the items
    // are in use.
    item.type = block.scriptType ? std::string_view(*block.scriptType) : std::string_view();
    item.typed = !item.type.empty();
    item.height = pageViewHeight(block.text(), item.type);
    items.push_back(item);
  }

  std::vector<PageStart> starts;
  int page = 1;
  double used = 0;
  bool pendingManual = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (item.pageBreak) {
      pendingManual = true;
      // Every break advances the number, but only the next typed element records a start: two
      // breaks in a row after page 1 give a single manual start on page 3.
      ++page;
      used = 0;
      continue;
    }
    if (!item.typed) continue;
    if (pendingManual) {
      starts.push_back(PageStart{item.index, item.key, page, true});
      pendingManual = false;
    }
    const int keep = static_cast<int>(metricFor(KEEP_TOGETHER, item.type).value_or(0));
    double demand = item.height;
    for (std::size_t j = i + 1; j < items.size() && j <= i + static_cast<std::size_t>(keep); ++j)
      if (!items[j].pageBreak) demand += items[j].height;
    // An element at the top of a page stays there even if its demand exceeds the page, so no empty
    // page arises.
    if (used + demand > LINES_PER_PAGE && used > 0) {
      ++page;
      starts.push_back(PageStart{item.index, item.key, page, false});
      // Only the element's own height is counted here, because its followers add theirs when their
      // turn comes.
      used = item.height;
    } else {
      used += item.height;
    }
  }
  return starts;
}

}  // namespace penlore::editor
