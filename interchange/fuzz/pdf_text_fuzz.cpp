// The PDF writer draws any text a script can hold: every line of the input becomes an element
// (types and formats taken from the input), the first line also the title, and the result is
// always a PDF, whatever the scripts, controls or broken UTF-8 in it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/document.h"
#include "editor/nodes.h"
#include "interchange/pdf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace penlore;
  static const char* kTypes[] = {"heading", "action", "character", "parenthetical", "dialogue", "transition", "subheading"};
  std::string_view input(reinterpret_cast<const char*>(data), size);
  editor::Document doc;
  interchange::TitlePage title;
  std::size_t n = 0;
  while (true) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    editor::Block block;
    block.kind = editor::BlockKind::ScriptParagraph;
    block.scriptType = kTypes[n % std::size(kTypes)];
    const std::int64_t format = line.empty() ? 0 : static_cast<unsigned char>(line[0]) & 0x0F;
    block.children.push_back(editor::makeTextRun(line, format));
    doc.appendBlock(std::move(block));
    if (n++ == 0) title.title = std::string(line);
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  auto pdf = interchange::renderScreenplayPdf(doc, &title);
  if (!pdf.ok() || pdf->rfind("%PDF-", 0) != 0) std::abort();
  return 0;
}
