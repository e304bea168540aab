/*
 * Maps element types to their stored names and labels through one table, and reads a block's type
 * in two ways that differ only when the stored value is missing.
 */
#include "editor/element_type.h"

#include "editor/document.h"

namespace penlore::editor {

namespace {
struct TypeInfo {
  ElementType type;
  std::string_view name;
  std::string_view label;
};
// The rows stand in the order of the enum, because the two lookups below index the table by the
// enum's integer value. A new type must take the same position in both.
constexpr TypeInfo kTypes[] = {
    {ElementType::Heading, "heading", "Scene"},
    {ElementType::Subheading, "subheading", "Subheading"},
    {ElementType::Action, "action", "Action"},
    {ElementType::Character, "character", "Character"},
    {ElementType::Dialogue, "dialogue", "Dialogue"},
    {ElementType::Parenthetical, "parenthetical", "Parenthetical"},
    {ElementType::Transition, "transition", "Transition"},
};
}  // namespace

std::string_view elementTypeName(ElementType type) {
  return kTypes[static_cast<int>(type)].name;
}

std::string_view elementTypeLabel(ElementType type) {
  return kTypes[static_cast<int>(type)].label;
}

std::optional<ElementType> elementTypeFromName(std::string_view name) {
  for (const auto& info : kTypes)
    if (info.name == name) return info.type;
  return std::nullopt;
}

std::optional<ElementType> readerElementType(const Block& block) {
  if (block.kind != BlockKind::ScriptParagraph) return std::nullopt;
  // A missing type counts as action only when rawScriptType is empty too; otherwise the block
  // gives nothing.
  if (!block.scriptType) return block.rawScriptType.empty() ? std::optional(ElementType::Action)
                                                            : std::nullopt;
  return elementTypeFromName(*block.scriptType);
}

std::optional<ElementType> editorElementType(const Block& block) {
  if (block.kind != BlockKind::ScriptParagraph || !block.scriptType) return std::nullopt;
  return elementTypeFromName(*block.scriptType);
}

}  // namespace penlore::editor
