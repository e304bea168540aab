/*
 * Turns a document into lines with fixed positions in three steps: exportParagraphs picks out the
 * text, paginate wraps it and divides it into pages, and placePages gives each line its x and its
 * baseline. Paging counts in line units, a paragraph's spacing plus its wrapped lines, and placing
 * turns these into distances on the sheet. Placing leaves out the spacing above the first
 * paragraph of a page, although paging has counted it.
 */
#include "interchange/pdf_layout.h"

#include "editor/page_metrics.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

namespace {

namespace geo = editor::page_geometry;

// The lowest baseline a page reaches when it holds a full page of line units: one line below the
// usual lowest baseline when the page's first paragraph has no spacing to leave out.
constexpr double kLowestUsableBaseline = geo::kFirstBaseline + geo::kLinePitch * (editor::LINES_PER_PAGE - 1);

double spacingOf(std::string_view type) {
  return editor::metricFor(editor::ELEMENT_LINE_HEIGHTS, type).value_or(0);
}

}  // namespace

std::vector<ExportParagraph> exportParagraphs(const editor::Document& doc) {
  std::vector<ExportParagraph> out;
  out.reserve(doc.size());
  for (const auto& ptr : doc.blocks()) {
    const editor::Block& block = *ptr;
    if (block.kind != editor::BlockKind::ScriptParagraph) continue;
    ExportParagraph p;
    p.type = block.scriptType ? *block.scriptType : std::string("action");
    // One empty piece to begin with, so the first run has somewhere to put its text and an element
    // without runs still comes out as one empty line.
    p.pieces.emplace_back();
    bool haveSegment = false;
    for (const auto& run : block.children) {
      if (run.kind == editor::InlineKind::LineBreak) {
        p.pieces.emplace_back();
      } else if (run.kind == editor::InlineKind::Tab) {
        p.pieces.back() += ' ';  // keeps the words on each side apart
      } else if (run.isTextLike()) {
        // The first text-like run decides the format of the whole paragraph, even when its own
        // text is empty; later runs add only their text.
        if (!haveSegment) p.format = run.format;
        haveSegment = true;
        p.pieces.back() += run.text;
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

// The joining space counts towards the width: at width 7, "the old man sat" becomes "the old" (3 +
// 1 + 3 = 7 still fits) and "man sat", because adding "man" to the first line would make 11. A
// word longer than the width gets an overlong line to itself.
std::vector<std::string> wrapText(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  auto words = splitWords(text);
  if (words.empty()) {
    lines.emplace_back();
    return lines;
  }
  std::string current(words[0]);
  std::size_t currentLength = textLength(words[0]);
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::size_t wordLength = textLength(words[i]);
    if (currentLength + 1 + wordLength <= width) {
      current += ' ';
      current += words[i];
      currentLength += 1 + wordLength;
    } else {
      lines.push_back(std::move(current));
      current = std::string(words[i]);
      currentLength = wordLength;
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

// The pieces "", "A", "", "B" give the lines "A", "" and "B": a blank piece is dropped at the ends
// but keeps its empty line in the middle. There is at least one line in the result, even for a
// paragraph that is blank throughout.
std::vector<std::string> wrapParagraph(const ExportParagraph& paragraph) {
  const auto width = static_cast<std::size_t>(editor::metricFor(editor::CHARS_PER_LINE, paragraph.type).value_or(60));
  std::size_t first = 0, last = paragraph.pieces.size();
  while (first < last && isBlank(paragraph.pieces[first])) ++first;
  while (last > first && isBlank(paragraph.pieces[last - 1])) --last;
  std::vector<std::string> lines;
  if (first == last) {
    lines.emplace_back();
    return lines;
  }
  for (std::size_t i = first; i < last; ++i) {
    auto wrapped = wrapText(paragraph.pieces[i], width);
    for (auto& line : wrapped) lines.push_back(std::move(line));
  }
  return lines;
}

double exportHeight(const ExportParagraph& paragraph, std::size_t lineCount) {
  return spacingOf(paragraph.type) + static_cast<double>(lineCount);
}

std::vector<PrintPage> paginate(const std::vector<ExportParagraph>& paragraphs) {
  std::vector<std::vector<std::string>> wrapped;
  std::vector<double> heights;
  wrapped.reserve(paragraphs.size());
  heights.reserve(paragraphs.size());
  for (const auto& p : paragraphs) {
    wrapped.push_back(wrapParagraph(p));
    heights.push_back(exportHeight(p, wrapped.back().size()));
  }

  std::vector<PrintPage> pages;
  PrintPage current{1, {}};
  double used = 0;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    const auto keep = static_cast<std::size_t>(
        editor::metricFor(editor::KEEP_TOGETHER, paragraphs[i].type).value_or(0));
    double demand = heights[i];
    // The paragraph asks for room for itself and for the whole of the next `keep` paragraphs. With
    // 3 units left, one of height 2 that keeps a follower of height 4 demands 6, so it moves to
    // the next page although it would fit alone.
    for (std::size_t j = i + 1; j < paragraphs.size() && j <= i + keep; ++j) demand += heights[j];
    // Filling a page exactly is allowed. Without the test on `used`, a demand greater than a whole
    // page would push out an empty page first; instead such a paragraph starts on the fresh page,
    // and placePages continues it on another sheet if its lines run past the bottom.
    if (used + demand > editor::LINES_PER_PAGE && used > 0) {
      pages.push_back(std::move(current));
      current = PrintPage{static_cast<int>(pages.size()) + 1, {}};
      used = 0;
    }
    bool first = true;
    // The text is moved out of `wrapped` here, which is why the heights were all worked out
    // beforehand.
    for (auto& text : wrapped[i]) {
      current.lines.push_back(PrintLine{std::move(text), paragraphs[i].type, paragraphs[i].format, first});
      first = false;
    }
    used += heights[i];
  }
  if (!current.lines.empty()) pages.push_back(std::move(current));
  return pages;
}

std::vector<PlacedPage> placePages(const std::vector<PrintPage>& pages) {
  std::vector<PlacedPage> sheets;
  for (const auto& page : pages) {
    // Sheets are numbered by their own count, not by the page's number: if page 1 spills onto a
    // second sheet, page 2 becomes sheet 3.
    sheets.push_back(PlacedPage{static_cast<int>(sheets.size()) + 1, {}});
    double y = geo::kFirstBaseline;
    bool drawn = false;
    for (const auto& line : page.lines) {
      if (line.firstOfParagraph && drawn) y += geo::kLinePitch * spacingOf(line.type);
      // The small margin absorbs the rounding that repeated additions to y build up, so a line
      // exactly on the lowest baseline stays on its sheet.
      if (y > kLowestUsableBaseline + 0.001) {
        // Only a paragraph longer than a page gets here: it goes on at the top of a new sheet.
        sheets.push_back(PlacedPage{static_cast<int>(sheets.size()) + 1, {}});
        y = geo::kFirstBaseline;
      }
      const double x = geo::kLeftEdge + editor::elementIndent(line.type);
      sheets.back().lines.push_back(PlacedLine{line.text, line.format, x, y});
      drawn = true;
      y += geo::kLinePitch;
    }
  }
  return sheets;
}

}  // namespace penlore::interchange
