#pragma once
// Pasted HTML into blocks. Content copied from an editor of the program carries its private
// form in a marker attribute, which is taken as it is; any other HTML is read by libxml2's
// forgiving HTML parser and converted: paragraph elements become action elements (whatever type
// they claimed; text outside any element is a paragraph too), block elements (div, li, h1, ...)
// become plain paragraphs, inline elements add
// bold, italic or underline, everything else (styles, classes, fonts, colours, data attributes)
// is dropped, and scripts, styles and the document head are skipped whole.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "editor/document.h"

namespace penlore::editor {

// The attribute under which the clipboard's HTML carries the program's private form.
inline constexpr std::string_view kPrivateClipboardAttribute = "data-penlore-clipboard";

struct PastedHtml {
  std::optional<std::string> privateForm;  // content copied from an editor of the program
  std::vector<Block> blocks;               // otherwise the converted blocks
};

// Fails only when the parser gives up on the input; blank HTML converts to no blocks.
common::Result<PastedHtml> convertPastedHtml(std::string_view html);

}  // namespace penlore::editor
