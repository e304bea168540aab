/*
 * Pasted HTML is parsed into a libxml2 tree, which is first searched for the private clipboard
 * attribute; if that is found, its value is the whole result and nothing is converted. Otherwise
 * one converter walks the tree depth first, handing the text format down as it goes, and collects
 * blocks. Whether text joins the last block or starts a new one rests on a flag that block
 * elements and paragraphs clear around their content. The finishing step must come last, since it
 * trims and filters the collected blocks and moves them out.
 */
#include "editor/html_paste.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <array>
#include <limits>
#include <memory>

#include "editor/nodes.h"

namespace penlore::editor {

namespace {

// An element listed here ends the open paragraph before and after its content. "p" is absent
// because the walk handles it separately.
constexpr std::array<std::string_view, 27> kBlockElements = {
    "address", "article", "aside", "blockquote", "dd",  "div",     "dl",    "dt", "figcaption",
    "figure",  "footer",  "h1",    "h2",         "h3",  "h4",      "h5",    "h6", "header",
    "li",      "main",    "nav",   "ol",         "pre", "section", "table", "tr", "ul"};
constexpr std::array<std::string_view, 8> kSkippedElements = {"script", "style", "template", "noscript",
                                                              "head",   "title", "meta",     "link"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

std::string_view nameOf(const xmlNode* node) {
  return node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view();
}

// Zero means no format, so the result can be OR-ed into the inherited format for any element.
std::int64_t formatOf(std::string_view name) {
  if (name == "b" || name == "strong") return format_bits::kBold;
  if (name == "i" || name == "em") return format_bits::kItalic;
  if (name == "u" || name == "ins") return format_bits::kUnderline;
  return 0;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// HTML white space collapses to one space; a no-break space is an ordinary space in a script.
std::string normalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (isSpace(c)) {
      // The check on the last character also swallows white space that follows a converted
      // no-break space, as the inner loop sees only the input.
      if (out.empty() || out.back() != ' ') out += ' ';
      while (i + 1 < text.size() && isSpace(text[i + 1])) ++i;
    } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      // C2 A0 is the no-break space in UTF-8. Each one adds a space even after another, so a run
      // of them keeps its width.
      out += ' ';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Call walk for the top-level nodes in document order, then finish once.
class Converter {
 public:
  std::vector<Block> finish() {
    std::vector<Block> out;
    for (Block& block : blocks_) {
      auto& runs = block.children;
      if (!runs.empty() && runs.back().kind == InlineKind::Text) {
        std::string& text = runs.back().text;
        while (!text.empty() && text.back() == ' ') text.pop_back();
      }
      normalizeRuns(runs);
      // An action element stays even when empty, so a blank pasted paragraph survives; a plain
      // paragraph left without runs is dropped.
      if (isScriptParagraph(block) || !runs.empty()) out.push_back(std::move(block));
    }
    return out;
  }

  // The format is passed by value and only gains bits on the way down: in <b>x<i>y</i></b>, x is
  // bold, y is bold and italic, and what follows is unaffected.
  void walk(const xmlNode* node, std::int64_t format) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      addText(node->content ? reinterpret_cast<const char*>(node->content) : "", format);
      return;
    }
    if (node->type != XML_ELEMENT_NODE) return;  // comments, processing instructions
    std::string_view name = nameOf(node);
    if (among(kSkippedElements, name)) return;
    if (name == "br") {
      // A break counts as content, so outside an open block it starts a plain paragraph.
      current().children.push_back(makeLineBreak());
      return;
    }
    // A paragraph is an action element whatever type it claimed. One inside a paragraph is
    // Office's <o:p> (the parser drops the prefix): inline.
    if (name == "p" && !inParagraph_) {
      close();
      blocks_.push_back(makeScriptParagraph(ElementType::Action));
      open_ = true;
      inParagraph_ = true;
      walkChildren(node, format);
      inParagraph_ = false;
      close();
      return;
    }
    bool block = among(kBlockElements, name);
    // Closing on both sides splits <div>a<div>b</div>c</div> into three plain paragraphs: a, b and
    // c. Closing adds no block, so empty nested elements leave nothing behind.
    if (block) close();
    walkChildren(node, format | formatOf(name));
    if (block) close();
  }

  void walkChildren(const xmlNode* node, std::int64_t format) {
    for (const xmlNode* child = node->children; child; child = child->next) walk(child, format);
  }

 private:
  Block& current() {
    if (!open_) {
      blocks_.push_back(makePlainParagraph());
      open_ = true;
    }
    return blocks_.back();
  }
  void close() { open_ = false; }

  void addText(std::string_view raw, std::int64_t format) {
    std::string text = normalText(raw);
    // White space between blocks opens none; at the start of a block it is dropped.
    bool atStart = !open_ || blocks_.back().children.empty() || blocks_.back().children.back().kind == InlineKind::LineBreak;
    if (atStart && !text.empty() && text.front() == ' ') text.erase(0, 1);
    // This must return before current() is called, which would otherwise open a paragraph for the
    // white space between tags.
    if (text.empty()) return;
    auto& runs = current().children;
    if (!runs.empty() && runs.back().kind == InlineKind::Text && runs.back().format == format) {
      std::string& last = runs.back().text;
      // Collapsing works within one text node, so the seam between two nodes is handled here: "a "
      // followed by " b" becomes "a b".
      if (!last.empty() && last.back() == ' ' && text.front() == ' ') text.erase(0, 1);
      last += text;
    } else {
      runs.push_back(makeTextRun(text, format));
    }
  }

  std::vector<Block> blocks_;
  // True while the last block still accepts runs; blocks_ is not empty then.
  bool open_ = false;
  bool inParagraph_ = false;
};

// Searches depth first in document order and stops at the first element with the attribute. The
// form is written only on a match.
const xmlNode* findPrivateForm(const xmlNode* node, std::string* form) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(kPrivateClipboardAttribute.data()));
    if (value) {
      *form = reinterpret_cast<const char*>(value);
      // xmlGetProp returns a copy that the caller must free, so the text is taken into the string
      // first.
      xmlFree(value);
      return node;
    }
    if (const xmlNode* found = findPrivateForm(node->children, form)) return found;
  }
  return nullptr;
}

}  // namespace

common::Result<PastedHtml> convertPastedHtml(std::string_view html) {
  using R = common::Result<PastedHtml>;
  // The parser takes the length as an int, so a larger size must be refused before the cast.
  if (html.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return R::failure("Pasted HTML is too large");
  struct FreeDoc {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
  };
  // No network, no error output; the parser recovers from what word processors and pages write.
  std::unique_ptr<xmlDoc, FreeDoc> doc(htmlReadMemory(
      html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
      HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
  PastedHtml out;
  if (!doc) {
    // An input of nothing but white space or comments gives the parser no document at all.
    bool blank = true;
    for (char c : html) blank = blank && isSpace(c);
    if (blank) return out;
    return R::failure("The HTML could not be read");
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  std::string form;
  if (root && findPrivateForm(root, &form)) {
    out.privateForm = std::move(form);
    return out;
  }
  Converter converter;
  // Starting from the document's children rather than its root also passes a doctype or outer
  // comments to walk, which ignores them.
  for (const xmlNode* node = doc->children; node; node = node->next) converter.walk(node, 0);
  out.blocks = converter.finish();
  return out;
}

}  // namespace penlore::editor
