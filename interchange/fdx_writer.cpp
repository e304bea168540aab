/*
 * Builds FDX XML by appending to one string. Stored text enters at fdxTextOfContent, which reads
 * it and passes the document, or null when there is none, to documentToFdx. That writes the
 * opening tags, then the title page part, then one Paragraph for each block that is neither a page
 * break nor blank. Text from the document or title page goes through escapeXml, while types are
 * fixed words that need no escaping.
 */
#include "interchange/fdx_writer.h"

#include "common/log.h"
#include "interchange/export_content.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

namespace {

using editor::Block;
using editor::BlockKind;
using editor::InlineKind;

// Only a line break is replaced: "one", a break and "two" give "one two". Runs of other kinds add
// their text as it stands, and their format bits are dropped.
std::string plainText(const Block& block) {
  std::string out;
  for (const auto& run : block.children) {
    if (run.kind == InlineKind::LineBreak)
      out += ' ';
    else
      out += run.text;
  }
  return out;
}

// Here the type is a child element, while documentToFdx writes it as an attribute of Paragraph.
// Empty fields are skipped, and with no field filled the result is empty, so no bare TitlePage
// element appears.
std::string titlePagePart(const TitlePage& page) {
  std::string paragraphs;
  auto add = [&](std::string_view type, std::string_view value) {
    paragraphs += "\n    <Paragraph>\n      <Type>";
    paragraphs += type;
    paragraphs += "</Type>\n      <Text>";
    paragraphs += escapeXml(value);
    paragraphs += "</Text>\n    </Paragraph>";
  };
  if (!page.title.empty()) add("Title", page.title);
  if (!page.writtenBy.empty()) add("Credit", page.writtenBy);
  if (!page.author.empty()) add("Author", page.author);
  if (!page.basedOn.empty()) add("Based On", page.basedOn);
  if (!page.draftDate.empty()) add("Draft Date", page.draftDate);
  if (!page.copyright.empty()) add("Copyright", page.copyright);
  // Each contact line becomes a Contact paragraph of its own, so a two-line address gives two.
  if (!page.contactInfo.empty())
    for (auto line : splitLines(page.contactInfo)) add("Contact", line);
  if (paragraphs.empty()) return {};
  return "\n  <TitlePage>\n" + paragraphs + "\n  </TitlePage>";
}

}  // namespace

// Unknown types fall through to "Action", so the mapping cannot be reversed. The returned view
// points at a literal and may outlive the argument.
std::string_view fdxParagraphType(std::string_view t) {
  if (t == "heading") return "Scene Heading";
  if (t == "subheading") return "General";
  if (t == "character") return "Character";
  if (t == "dialogue") return "Dialogue";
  if (t == "parenthetical") return "Parenthetical";
  if (t == "transition") return "Transition";
  return "Action";
}

// A single pass over the input, so the & that starts an inserted entity is not escaped again.
// Bytes of multi-byte UTF-8 characters never equal one of these ASCII marks and are copied
// unchanged.
std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string documentToFdx(const editor::Document* doc, const TitlePage* titlePage) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<FinalDraft DocumentType=\"Script\" Template=\"Normal\" Version=\"1\">\n";
  if (titlePage) out += titlePagePart(*titlePage);
  out += "\n  <Content>";
  // Without a document the content section holds only its line break.
  if (doc) out += '\n';
  if (doc) {
    for (const auto& ptr : doc->blocks()) {
      const Block& block = *ptr;
      if (block.kind == BlockKind::PageBreak) continue;
      std::string text = plainText(block);
      if (isBlank(text)) continue;
      // A block that is not a script paragraph, or has no type, is written as action.
      std::string_view type = "action";
      if (block.kind == BlockKind::ScriptParagraph && block.scriptType) type = *block.scriptType;
      out += "\n    <Paragraph Type=\"";
      out += fdxParagraphType(type);
      out += "\">\n      <Text>";
      out += escapeXml(text);
      out += "</Text>\n    </Paragraph>";
    }
  }
  out += "\n  </Content>\n</FinalDraft>";
  return out;
}

common::Result<std::string> fdxTextOfContent(std::string_view content, const TitlePage* titlePage) {
  ExportContent read = readExportContent(content);
  switch (read.status) {
    // Having no document is not a failure: the result is a complete file with an empty Content
    // section and the title page, if given.
    case ExportContent::Status::NoDocument: return documentToFdx(nullptr, titlePage);
    case ExportContent::Status::Unreadable:
      common::logError("Export error: " + read.error);
      return common::Result<std::string>::failure("Failed to convert script to FDX format");
    case ExportContent::Status::Document: break;
  }
  return documentToFdx(&read.document, titlePage);
}

}  // namespace penlore::interchange
