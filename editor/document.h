#pragma once
// The screenplay document: a root holding a flat sequence of top-level blocks (screenplay
// elements, outline headings, page breaks and plain paragraphs), each holding inline runs (text,
// comment marks, tabs, line breaks).
//
// Blocks are shared immutable values (copy-on-write), so a copy of a Document is cheap and the
// undo history can keep many versions of a long script: an edit copies only the blocks it changes.
// Every block has a key that is stable for the life of the document.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penlore::editor {

using NodeKey = std::uint64_t;

// Format bits of a text run.
namespace format_bits {
inline constexpr int kBold = 1;
inline constexpr int kItalic = 2;
inline constexpr int kStrikethrough = 4;
inline constexpr int kUnderline = 8;
inline constexpr int kCode = 16;
inline constexpr int kSubscript = 32;
inline constexpr int kSuperscript = 64;
inline constexpr int kHighlight = 128;
inline constexpr int kLowercase = 256;
inline constexpr int kUppercase = 512;
inline constexpr int kCapitalize = 1024;
}  // namespace format_bits

// Detail bits of a text run.
namespace detail_bits {
inline constexpr int kDirectionless = 1;
inline constexpr int kUnmergeable = 2;
}  // namespace detail_bits

inline constexpr const char* kDefaultCommentColor = "yellow";

enum class InlineKind { Text, Tab, LineBreak, Comment };

// An inline node. Text runs, tab runs and comment marks share the text-run fields; a line break
// uses none of them.
struct InlineNode {
  InlineKind kind = InlineKind::Text;
  std::string text;  // UTF-8; "\t" for a tab run, empty for a line break
  std::int64_t format = 0;
  std::int64_t detail = 0;
  std::string mode = "normal";
  std::string style;
  std::string commentId;  // comment marks only
  std::string color;      // comment marks only

  bool isTextLike() const { return kind == InlineKind::Text || kind == InlineKind::Comment; }
  // The characters this run adds to its block's text ("\n" for a line break).
  std::string_view contribution() const {
    return kind == InlineKind::LineBreak ? std::string_view("\n") : std::string_view(text);
  }
  bool operator==(const InlineNode&) const = default;
};

enum class BlockKind { ScriptParagraph, Outline, PageBreak, Paragraph };

// Fields of element nodes (the root and every block but a page break).
struct ElementFields {
  std::optional<std::string> direction = "ltr";  // nullopt is JSON null
  std::string align;                             // stored as "format"
  std::int64_t indent = 0;
  bool operator==(const ElementFields&) const = default;
};

struct Block {
  NodeKey key = 0;
  BlockKind kind = BlockKind::ScriptParagraph;
  ElementFields element;
  std::int64_t textFormat = 0;
  std::string textStyle;

  // Screenplay elements: the element type as stored; nullopt when the key was missing.
  // A value that was not a JSON string is kept verbatim in rawScriptType.
  std::optional<std::string> scriptType;
  std::string rawScriptType;

  // Outline headings: the level; a stored value that is not an integer is kept verbatim in
  // rawOutlineLevel, and a missing one stays missing (hasOutlineLevel false).
  std::int64_t outlineLevel = 1;
  std::string rawOutlineLevel;
  bool hasOutlineLevel = true;

  std::vector<InlineNode> children;

  // The concatenated text of the runs.
  std::string text() const;
  bool operator==(const Block& other) const;  // compares everything but the key
};

using BlockPtr = std::shared_ptr<const Block>;

class Document {
 public:
  Document() = default;

  ElementFields root;

  std::size_t size() const { return blocks_.size(); }
  bool empty() const { return blocks_.empty(); }
  const Block& block(std::size_t index) const { return *blocks_[index]; }
  const BlockPtr& blockPtr(std::size_t index) const { return blocks_[index]; }
  const std::vector<BlockPtr>& blocks() const { return blocks_; }

  // Writable access: copies the block first when another document version shares it.
  Block& mutableBlock(std::size_t index);

  // Inserts a block; a block with key 0 gets a fresh key. Returns the key.
  NodeKey insertBlock(std::size_t index, Block block);
  NodeKey appendBlock(Block block) { return insertBlock(blocks_.size(), std::move(block)); }
  void eraseBlock(std::size_t index);
  void eraseBlocks(std::size_t first, std::size_t last);  // [first, last)
  void clear() { blocks_.clear(); }

  // Index of the block with this key, if present (linear scan from a hint).
  std::optional<std::size_t> indexOf(NodeKey key, std::size_t hint = 0) const;

  NodeKey newKey() { return nextKey_++; }

  // Documents are equal when their root fields and blocks are equal (keys are not compared).
  bool operator==(const Document& other) const;

 private:
  std::vector<BlockPtr> blocks_;
  NodeKey nextKey_ = 1;
};

}  // namespace penlore::editor
