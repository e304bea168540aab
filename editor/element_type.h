#pragma once
// The seven element types of a screenplay element (its `scriptType`).

#include <optional>
#include <string_view>

namespace penlore::editor {

enum class ElementType { Heading, Subheading, Action, Character, Dialogue, Parenthetical, Transition };

inline constexpr ElementType kAllElementTypes[] = {
    ElementType::Heading,   ElementType::Subheading,    ElementType::Action,
    ElementType::Character, ElementType::Dialogue,      ElementType::Parenthetical,
    ElementType::Transition};

// "heading", "subheading", ... as stored.
std::string_view elementTypeName(ElementType type);
// The type named by a stored value; nothing for any other value.
std::optional<ElementType> elementTypeFromName(std::string_view name);
// The formatting bar's label: "Scene", "Subheading", "Action", ...
std::string_view elementTypeLabel(ElementType type);

struct Block;
// The element type of a screenplay element as readers of the stored form see it: a missing
// value counts as action; an unknown value gives nothing. Other blocks give nothing.
std::optional<ElementType> readerElementType(const Block& block);
// The element type the editor acts on: nothing for a missing or unknown value (the keyboard flow
// and the formatting bar ignore such blocks).
std::optional<ElementType> editorElementType(const Block& block);

}  // namespace penlore::editor
