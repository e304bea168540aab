#pragma once
// Names and payloads of the commands dispatched through the editor's bands.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor/document.h"

namespace penlore::editor {

struct KeyEvent {
  std::string key;  // "Enter", "Tab", "Backspace", "Delete", "ArrowUp", "a", ...
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

struct PastePayload {
  enum class Kind { Private, Html, Text } kind = Kind::Text;
  std::string data;           // the private form or the plain text
  std::vector<Block> blocks;  // the blocks the front end made of pasted HTML
};

struct TextFormatPayload {
  std::int64_t bit = 0;  // format_bits::kBold, ...
};

using CommandPayload =
    std::variant<std::monostate, KeyEvent, PastePayload, TextFormatPayload, std::string, int>;

namespace commands {
inline constexpr std::string_view kKeyEnter = "KEY_ENTER_COMMAND";
inline constexpr std::string_view kKeyTab = "KEY_TAB_COMMAND";
inline constexpr std::string_view kKeyBackspace = "KEY_BACKSPACE_COMMAND";
inline constexpr std::string_view kKeyDelete = "KEY_DELETE_COMMAND";
inline constexpr std::string_view kKeyArrowUp = "KEY_ARROW_UP_COMMAND";
inline constexpr std::string_view kKeyArrowDown = "KEY_ARROW_DOWN_COMMAND";
inline constexpr std::string_view kKeyArrowLeft = "KEY_ARROW_LEFT_COMMAND";
inline constexpr std::string_view kKeyArrowRight = "KEY_ARROW_RIGHT_COMMAND";
inline constexpr std::string_view kKeyEscape = "KEY_ESCAPE_COMMAND";
inline constexpr std::string_view kKeyModifier = "KEY_MODIFIER_COMMAND";  // Ctrl/Cmd + key
inline constexpr std::string_view kInsertText = "CONTROLLED_TEXT_INSERTION_COMMAND";
inline constexpr std::string_view kPaste = "PASTE_COMMAND";
inline constexpr std::string_view kCopy = "COPY_COMMAND";
inline constexpr std::string_view kCut = "CUT_COMMAND";
inline constexpr std::string_view kDragStart = "DRAGSTART_COMMAND";
inline constexpr std::string_view kDragOver = "DRAGOVER_COMMAND";
inline constexpr std::string_view kDrop = "DROP_COMMAND";
inline constexpr std::string_view kFormatText = "FORMAT_TEXT_COMMAND";
inline constexpr std::string_view kSelectAll = "SELECT_ALL_COMMAND";
inline constexpr std::string_view kUndo = "UNDO_COMMAND";
inline constexpr std::string_view kRedo = "REDO_COMMAND";
inline constexpr std::string_view kSetScriptType = "SET_SCRIPT_TYPE_COMMAND";
inline constexpr std::string_view kInsertPageBreak = "INSERT_PAGE_BREAK_COMMAND";
inline constexpr std::string_view kSetOutlineLevel = "SET_OUTLINE_LEVEL_COMMAND";
inline constexpr std::string_view kRemoveOutline = "REMOVE_OUTLINE_COMMAND";
}  // namespace commands

// The command a key press dispatches ("Enter" → KEY_ENTER_COMMAND); empty for other keys.
std::string_view keyCommand(const KeyEvent& key);

}  // namespace penlore::editor
