/*
 * Keeps the keyboard flow in one table with a row for each listed element type; the three public
 * functions each return one column of the row that flowOf finds.
 */
#include "editor/keyboard_flow.h"

namespace penlore::editor {

namespace {
struct Flow {
  ElementType type;
  std::optional<ElementType> enter;
  ElementType tab;
  ElementType shiftTab;
};
using T = ElementType;
constexpr Flow kFlow[] = {
    {T::Heading, T::Action, T::Action, T::Transition},
    {T::Subheading, T::Action, T::Action, T::Heading},
    {T::Action, std::nullopt, T::Character, T::Heading},
    {T::Character, T::Dialogue, T::Transition, T::Action},
    {T::Dialogue, T::Action, T::Parenthetical, T::Parenthetical},
    {T::Parenthetical, T::Dialogue, T::Dialogue, T::Dialogue},
    {T::Transition, T::Heading, T::Heading, T::Character},
};
const Flow& flowOf(ElementType type) {
  for (const auto& f : kFlow)
    if (f.type == type) return f;
  // Row 2 is the action row, so a type without a row behaves like action. Moving rows must keep
  // this index right.
  return kFlow[2];
}
}  // namespace

std::optional<ElementType> enterSuccessor(ElementType type) { return flowOf(type).enter; }
ElementType tabSuccessor(ElementType type) { return flowOf(type).tab; }
ElementType shiftTabSuccessor(ElementType type) { return flowOf(type).shiftTab; }

}  // namespace penlore::editor
