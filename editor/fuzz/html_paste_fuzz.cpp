// Pasted HTML is outside input: the conversion must never crash, give only action elements and
// plain paragraphs of text and line-break runs carrying no format but bold, italic and underline,
// and what it gives must paste into an editor.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/log.h"
#include "common/scheduler.h"
#include "editor/editor.h"
#include "editor/editor_commands.h"
#include "editor/html_paste.h"
#include "editor/nodes.h"
#include "editor/stored_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace penlore::editor;
  static penlore::common::LogCapture quiet;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto pasted = convertPastedHtml(input);
  if (!pasted || pasted->privateForm) return 0;
  constexpr std::int64_t kKept = format_bits::kBold | format_bits::kItalic | format_bits::kUnderline;
  for (const Block& block : pasted->blocks) {
    bool action = isScriptParagraph(block) && getScriptType(block) == ElementType::Action;
    if (!action && !isPlainParagraph(block)) std::abort();
    for (const InlineNode& run : block.children) {
      if (run.kind != InlineKind::Text && run.kind != InlineKind::LineBreak) std::abort();
      if ((run.format & ~kKept) != 0 || !run.style.empty()) std::abort();
    }
  }
  penlore::common::ManualScheduler clock;
  Editor editor(clock);
  editor.loadContent("");
  PastePayload payload{PastePayload::Kind::Html, {}, std::move(pasted->blocks)};
  (void)editor.dispatchCommand(commands::kPaste, payload);
  auto again = readStoredDocument(writeStoredDocument(editor.document()));
  if (!again) std::abort();
  return 0;
}
