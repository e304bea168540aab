/*
 * Writes a document as Fountain text. For each block documentToFountain gets the inner text from
 * blockText, the type's leading mark from blockLine and the line breaks before it from separator,
 * which looks at the previous and the current type. The title page block, when there is one, comes
 * first and already ends in a blank line.
 */
#include "interchange/fountain_writer.h"

#include <vector>

#include "common/log.h"
#include "interchange/export_content.h"
#include "interchange/text_utils.h"

namespace penlore::interchange {

namespace {

using editor::Block;
using editor::BlockKind;
using editor::InlineKind;

// Types that must stay on one line; blockText turns their line breaks into spaces.
bool isOneLineType(std::string_view t) {
  return t == "heading" || t == "subheading" || t == "character" || t == "parenthetical" ||
         t == "transition";
}

// Underline goes outside the asterisks, so "word" with all three formats becomes _***word***_.
std::string markedText(const editor::InlineNode& run) {
  const bool bold = run.format & editor::format_bits::kBold;
  const bool italic = run.format & editor::format_bits::kItalic;
  std::string marker = bold && italic ? "***" : bold ? "**" : italic ? "*" : "";
  std::string out = marker + run.text + marker;
  if (run.format & editor::format_bits::kUnderline) out = "_" + out + "_";
  return out;
}

std::string blockText(const Block& block, std::string_view type) {
  std::string out;
  for (const auto& run : block.children) {
    switch (run.kind) {
      case InlineKind::Text:
      case InlineKind::Comment: out += markedText(run); break;
      // Tabs are written without format markers, unlike text and comment runs.
      case InlineKind::Tab: out += run.text; break;
      case InlineKind::LineBreak: out += isOneLineType(type) ? ' ' : '\n'; break;
    }
  }
  if (!isOneLineType(type) && out.find('\n') != std::string::npos) {
    // A blank line would end the element (a speech would go on as action), so the lines of an
    // element are written one under the other without blank lines between them.
    std::string kept;
    // For example, "a", an empty line and "b" come out as "a" directly above "b".
    for (auto line : splitLines(out)) {
      if (isBlank(line)) continue;
      if (!kept.empty()) kept += '\n';
      kept += line;
    }
    out = std::move(kept);
  }
  return out;
}

// The leading mark sets the type whatever the words look like: a heading "Kitchen" becomes
// ".Kitchen" and a cue "McCoy" becomes "@McCoy". Dialogue and action get no mark.
std::string blockLine(std::string_view type, const std::string& text) {
  if (type == "heading" || type == "subheading") return "." + text;
  if (type == "character") return "@" + text;
  if (type == "parenthetical") {
    std::string trimmed(trimText(text));
    // A parenthetical that already has its brackets is not wrapped twice: "(beat)" stays as it is
    // and "beat" becomes "(beat)". The size test runs first because front and back need a
    // non-empty string.
    if (trimmed.size() >= 2 && trimmed.front() == '(' && trimmed.back() == ')') return trimmed;
    return "(" + trimmed + ")";
  }
  if (type == "transition") return "> " + text;
  return text;
}

// The order of the tests matters. Speech following a cue or other speech must sit on the very next
// line, since a blank line would end it. A new heading, cue or transition gets a blank line before
// it, and so does action after dialogue, which would otherwise be read as more speech.
std::string_view separator(std::string_view p, std::string_view t) {
  const bool pSpeech = p == "dialogue" || p == "parenthetical" || p == "character";
  if (pSpeech && (t == "dialogue" || t == "parenthetical")) return "\n";
  if (t == "heading" || t == "subheading" || t == "character" || t == "transition") return "\n\n";
  if ((p == "dialogue" || p == "parenthetical") && t == "action") return "\n\n";
  return "\n";
}

}  // namespace

std::string fountainTitlePageBlock(const TitlePage& page) {
  std::vector<std::string> lines;
  auto add = [&](const char* label, const std::string& value) {
    if (!value.empty()) lines.push_back(label + value);
  };
  add("Title: ", page.title);
  add("Credit: ", page.writtenBy);
  add("Author: ", page.author);
  add("Source: ", page.basedOn);
  add("Draft date: ", page.draftDate);
  add("Copyright: ", page.copyright);
  if (!page.contactInfo.empty()) {
    auto contact = splitLines(page.contactInfo);
    // One contact line goes beside its label; several go below it, indented so that they read as
    // values of Contact.
    if (contact.size() == 1) {
      lines.push_back("Contact: " + std::string(contact[0]));
    } else {
      lines.push_back("Contact:");
      for (auto line : contact) lines.push_back("   " + std::string(line));
    }
  }
  if (lines.empty()) return {};
  // The two empty entries become the closing blank line once joined: a lone title X gives "Title:
  // X" and two newlines, so the body can follow directly.
  lines.emplace_back();
  lines.emplace_back();
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string documentToFountain(const editor::Document& doc, const TitlePage* titlePage) {
  std::string out;
  if (titlePage) out = fountainTitlePageBlock(*titlePage);
  // Views the type of the last block written, held by the document or a literal, so it stays valid
  // between rounds.
  std::string_view last;
  bool wroteAny = false;
  for (const auto& ptr : doc.blocks()) {
    const Block& block = *ptr;
    std::string_view type = "action";
    if (block.kind == BlockKind::ScriptParagraph && block.scriptType) type = *block.scriptType;
    std::string text = blockText(block, type);
    // Skipping before last is updated means the separator compares blocks that were really
    // written, not a blank one between them.
    if (isBlank(text)) continue;
    if (wroteAny) out += separator(last, type);
    out += blockLine(type, text);
    last = type;
    wroteAny = true;
  }
  return out;
}

common::Result<std::string> fountainTextOfContent(std::string_view content,
                                                  const TitlePage* titlePage) {
  ExportContent read = readExportContent(content);
  switch (read.status) {
    case ExportContent::Status::NoDocument:
      // Without a document the result is the title page block alone, or an empty string, and still
      // counts as success.
      return titlePage ? fountainTitlePageBlock(*titlePage) : std::string();
    case ExportContent::Status::Unreadable:
      common::logError("[ScriptExport] Error converting script to Fountain: " + read.error);
      return common::Result<std::string>::failure("Failed to convert script to Fountain format");
    case ExportContent::Status::Document: break;
  }
  return documentToFountain(read.document, titlePage);
}

}  // namespace penlore::interchange
