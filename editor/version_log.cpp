#include "editor/version_log.h"

#include <algorithm>
#include <unordered_map>

#include "editor/block_text.h"
#include "editor/editor.h"

namespace penlore::editor {

namespace {

std::size_t commonPrefix(const std::u16string& a, const std::u16string& b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

std::size_t commonSuffix(const std::u16string& a, const std::u16string& b, std::size_t prefix) {
  std::size_t n = std::min(a.size(), b.size()) - prefix;
  std::size_t i = 0;
  while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return i;
}

}  // namespace

std::optional<KeyedPoint> mapPointThroughStep(const Document& before, const Document& after,
                                              KeyedPoint point) {
  auto inBefore = before.indexOf(point.key);
  if (!inBefore) return std::nullopt;
  auto inAfter = after.indexOf(point.key, *inBefore);
  if (!inAfter) return std::nullopt;
  if (before.blockPtr(*inBefore) == after.blockPtr(*inAfter)) return point;

  // The changed stretch of the block's text: [prefix, oldEnd) became [prefix, newEnd).
  const std::u16string old = blockText16(before.block(*inBefore));
  const std::u16string now = blockText16(after.block(*inAfter));
  const std::size_t offset = std::min(point.offset, old.size());
  const std::size_t prefix = commonPrefix(old, now);
  const std::size_t suffix = commonSuffix(old, now, prefix);
  const std::size_t oldEnd = old.size() - suffix;
  const std::size_t newEnd = now.size() - suffix;
  // Text inserted where the point stands goes before it: the point was made without it, and
  // the caret moves on with what is typed at it.
  if (offset == prefix && oldEnd == prefix) return KeyedPoint{point.key, newEnd};
  if (offset <= prefix) return KeyedPoint{point.key, offset};
  if (offset >= oldEnd) return KeyedPoint{point.key, offset - oldEnd + newEnd};

  // Inside the replaced stretch. A split (the tail moved into a new block right after) still
  // gives one place; anything else does not.
  if (suffix == 0 && newEnd == prefix && *inAfter + 1 < after.size()) {
    const Block& next = after.block(*inAfter + 1);
    if (!before.indexOf(next.key)) {
      const std::u16string moved = old.substr(prefix);
      const std::u16string nextText = blockText16(next);
      if (nextText.compare(0, moved.size(), moved) == 0) return KeyedPoint{next.key, offset - prefix};
    }
  }
  return std::nullopt;
}

std::shared_ptr<VersionLog> VersionLog::of(Editor& editor) {
  static std::unordered_map<const Editor*, std::weak_ptr<VersionLog>> logs;
  std::erase_if(logs, [](const auto& entry) { return entry.second.expired(); });
  if (auto found = logs.find(&editor); found != logs.end()) return found->second.lock();
  std::shared_ptr<VersionLog> log(new VersionLog(editor));
  // The editor's listener holds the log, so the log goes with the editor.
  editor.addUpdateListener([log, &editor](const Editor::UpdateInfo& info) {
    if (info.documentChanged) log->record(editor);
  });
  logs[&editor] = log;
  return log;
}

VersionLog::VersionLog(const Editor& editor) { record(editor); }

void VersionLog::record(const Editor& editor) {
  if (!entries_.empty() && entries_.back().version == editor.version()) return;
  entries_.push_back({editor.version(), editor.document(), false});
  while (entries_.size() > kKeptVersions) entries_.pop_front();
}

std::optional<std::size_t> VersionLog::find(std::uint64_t version) const {
  if (entries_.empty() || version < entries_.front().version || version > entries_.back().version)
    return std::nullopt;
  for (std::size_t i = entries_.size(); i-- > 0;)
    if (entries_[i].version == version) return i;
  return std::nullopt;
}

std::optional<KeyedPoint> VersionLog::mapPoint(KeyedPoint point, std::uint64_t version) const {
  auto from = find(version);
  if (!from) return std::nullopt;
  for (std::size_t i = *from + 1; i < entries_.size(); ++i) {
    // A step the log did not see (versions rise by one per change) cannot be mapped through.
    if (entries_[i - 1].version + 1 != entries_[i].version) return std::nullopt;
    if (entries_[i].shown) continue;
    auto mapped = mapPointThroughStep(entries_[i - 1].document, entries_[i].document, point);
    if (!mapped) return std::nullopt;
    point = *mapped;
  }
  if (!entries_.back().document.indexOf(point.key)) return std::nullopt;
  return point;
}

bool VersionLog::blockSurvives(NodeKey key, std::uint64_t version) const {
  return find(version) && entries_.back().document.indexOf(key).has_value();
}

void VersionLog::markShown(std::uint64_t from, std::uint64_t to) {
  for (auto& entry : entries_)
    if (entry.version > from && entry.version <= to) entry.shown = true;
}

}  // namespace penlore::editor
