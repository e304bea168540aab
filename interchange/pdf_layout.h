#pragma once
// Layout of a screenplay for print: the export paragraphs of a document, their wrapped lines,
// the pagination with keep-together, and the position of every line on its sheet. Pure; the PDF
// writer only draws what this decides.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document.h"

namespace penlore::interchange {

struct ExportParagraph {
  std::string type;  // the element type, "action" when the element has none
  std::int64_t format = 0;  // format bits of the first segment
  // The text between line breaks (one piece when the element has none), segments joined; a tab
  // counts as white space.
  std::vector<std::string> pieces;
};

struct PrintLine {
  std::string text;
  std::string type;
  std::int64_t format = 0;
  bool firstOfParagraph = false;
};

struct PrintPage {
  int number = 0;
  std::vector<PrintLine> lines;
};

struct PlacedLine {
  std::string text;
  std::int64_t format = 0;
  double x = 0;
  double y = 0;  // baseline, from the top of the sheet
};

struct PlacedPage {
  int number = 0;  // printed from 2 on
  std::vector<PlacedLine> lines;
};

// The screenplay elements of a document, in order; other blocks are not printed.
std::vector<ExportParagraph> exportParagraphs(const editor::Document& doc);

// Greedy wrap at `width` characters; words are never split; an empty text is one empty line.
std::vector<std::string> wrapText(std::string_view text, std::size_t width);
// The printed lines of a paragraph: each piece wrapped at the type's width (60 when it has none).
// A line break is a hard break; blank pieces at either end are dropped.
std::vector<std::string> wrapParagraph(const ExportParagraph& paragraph);

// Spacing (0 when the type has none) plus the wrapped lines.
double exportHeight(const ExportParagraph& paragraph, std::size_t lineCount);

std::vector<PrintPage> paginate(const std::vector<ExportParagraph>& paragraphs);

// Positions on the sheet. A paragraph taller than a page continues at the top of the following
// sheet(s) instead of running off the bottom; sheets are numbered in order.
std::vector<PlacedPage> placePages(const std::vector<PrintPage>& pages);

}  // namespace penlore::interchange
