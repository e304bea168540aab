#pragma once
// The document versions an editor went through lately, so that a position the front end made
// against an older version can be mapped onto the current document, or refused when the change
// since then leaves no single place for it.
//
// A version step is skipped while mapping when it is marked as shown: the front end drew that
// change itself (plain typing shown ahead of the core) before it made the position, so the
// position already counts it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "editor/document.h"

namespace penlore::editor {

class Editor;

struct KeyedPoint {
  NodeKey key = 0;
  std::size_t offset = 0;
  bool operator==(const KeyedPoint&) const = default;
};

class VersionLog {
 public:
  static constexpr std::size_t kKeptVersions = 64;

  // The log of this editor, attached on first use; it lives as long as the editor.
  static std::shared_ptr<VersionLog> of(Editor& editor);

  // The point made against `version`, on the current document; none when that version is not
  // known here (too old, or not this document's) or the point's text was replaced since.
  std::optional<KeyedPoint> mapPoint(KeyedPoint point, std::uint64_t version) const;
  // Whether the block with this key, as of `version`, is still in the document.
  bool blockSurvives(NodeKey key, std::uint64_t version) const;

  // Marks the steps after `from` up to and including `to` as drawn by the front end.
  void markShown(std::uint64_t from, std::uint64_t to);

  std::uint64_t version() const { return entries_.back().version; }

 private:
  struct Entry {
    std::uint64_t version = 0;
    Document document;
    bool shown = false;  // the step that led to this version
  };
  explicit VersionLog(const Editor& editor);
  void record(const Editor& editor);
  // Index of the entry for a version; none when it is not kept.
  std::optional<std::size_t> find(std::uint64_t version) const;

  std::deque<Entry> entries_;
};

// One step of a point through a change of its block from `before` to `after` (documents of two
// consecutive versions). Public for its tests.
std::optional<KeyedPoint> mapPointThroughStep(const Document& before, const Document& after,
                                              KeyedPoint point);

}  // namespace penlore::editor
