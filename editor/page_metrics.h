#pragma once
// The page metrics every part of the program shares (lines per page, the spacing before each
// element type, how many following elements an element keeps on its page, characters per printed
// line, the printed page geometry) and the page view's estimate of where the pages of a document
// start.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "editor/document.h"

namespace penlore::editor {

// Line units per page.
inline constexpr int LINES_PER_PAGE = 56;

struct ElementMetric {
  std::string_view type;
  double value;
};

// Spacing before an element, in line units.
inline constexpr ElementMetric ELEMENT_LINE_HEIGHTS[] = {
    {"heading", 1.5}, {"subheading", 1}, {"action", 0.5},    {"character", 0.5},
    {"dialogue", 0},  {"parenthetical", 0}, {"transition", 0.5}};
// How many of the following elements an element must share its page with.
inline constexpr ElementMetric KEEP_TOGETHER[] = {
    {"heading", 2},  {"subheading", 2},    {"character", 2}, {"action", 1},
    {"dialogue", 1}, {"parenthetical", 1}, {"transition", 0}};
// Characters per printed line.
inline constexpr ElementMetric CHARS_PER_LINE[] = {
    {"heading", 60},  {"subheading", 60},    {"action", 60},    {"character", 60},
    {"dialogue", 35}, {"parenthetical", 28}, {"transition", 60}};

// The entry of a table for an element type; nothing for a type the table does not name.
std::optional<double> metricFor(const ElementMetric (&table)[7], std::string_view type);

// Printed page geometry, in points, origin at the top-left corner, y growing downwards; y values
// are text baselines.
namespace page_geometry {
inline constexpr double kPageWidth = 612;
inline constexpr double kPageHeight = 792;
inline constexpr double kFontSize = 12;
inline constexpr double kLinePitch = 12;
inline constexpr double kFirstBaseline = 72;
inline constexpr double kLowestBaseline = 720;
inline constexpr double kLeftEdge = 108;
inline constexpr double kPageNumberRight = 540;
inline constexpr double kPageNumberBaseline = 48;
}  // namespace page_geometry

// Indent of an element type from the left edge: character 144, dialogue 72, parenthetical 108,
// transition 288, every other type 0.
double elementIndent(std::string_view type);

// Page view estimate of the printed lines of an element's text (line breaks as newlines): each
// newline-separated piece, trimmed, takes ceil(length / chars per line) lines (55 for a type
// without an entry), an empty piece 1; at least 1.
int estimateLines(std::string_view text, std::string_view type);
// Page view height in line units: spacing (0 or missing counts 1) plus the estimate.
double pageViewHeight(std::string_view text, std::string_view type);

struct PageStart {
  std::size_t index = 0;  // of the top-level block
  NodeKey key = 0;
  int page = 0;
  bool manual = false;  // started by a manual page break
  bool operator==(const PageStart&) const = default;
};

// Where the page view starts each page after the first. Manual page breaks force a new page;
// outline headings and plain paragraphs take no space.
std::vector<PageStart> calculatePageStarts(const Document& doc);

}  // namespace penlore::editor
