#pragma once
// Putting the assistant's elements into the open document, each as one editor update (one undo
// step; autosave, extraction and versioning see an ordinary edit): appended at the end, or
// replacing one scene where it stands. Both answer the keys of the new blocks, in order, for the
// view's fade-in.

#include <cstddef>
#include <optional>
#include <vector>

#include "editor/document.h"
#include "services/tagged_text.h"

namespace penlore::editor {
class Editor;
}

namespace penlore::services {

inline constexpr const char* kAppendTag = "ai-generate";
inline constexpr const char* kRegenerateTag = "ai-regenerate";

std::vector<editor::NodeKey> appendGeneratedElements(editor::Editor& editor,
                                                     const std::vector<GeneratedElement>& elements);

// Replaces the scene at `position` among the scene headings (headings with text) — its heading
// and every block up to the next scene heading or the end — with the elements. None (logged)
// when there is no such scene.
std::optional<std::vector<editor::NodeKey>> replaceSceneElements(editor::Editor& editor, std::size_t position,
                                                                 const std::vector<GeneratedElement>& elements);

}  // namespace penlore::services
