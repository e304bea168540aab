/*
 * Keeps one append-style journal per open script, so that edits made since the last save can be
 * replayed over the stored content. open() sets the base, record() adds the difference from the
 * last seen document, and saving() and committed() bracket a save so that entries it covers are
 * dropped. The entries in memory mirror the file and are used to write it whole when its base
 * changes or it grows too large. recover() reads a journal back and should come before the first
 * record() after open(), which replaces the file.
 */
#include "store/edit_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "common/log.h"
#include "store/edit_journal_format.h"
#include "store/journal_writer.h"

namespace penlore::store {

namespace {

// A script id names a file only when it cannot leave the directory.
bool usableAsFileName(const std::string& id) {
  // Dots are refused everywhere, not only in front, so stem() in journaledScripts() gives back
  // exactly the id that fileOf() was given.
  if (id.empty() || id.size() > 100 || id[0] == '.') return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':')) return false;
  return true;
}

std::optional<std::string> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

EditJournal::EditJournal(std::filesystem::path directory)
    : directory_(std::move(directory)), writer_(std::make_unique<JournalWriter>()) {
  std::error_code ignored;
  std::filesystem::create_directories(directory_, ignored);
  lockFd_ = ::open((directory_ / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // The lock attempt does not wait: when another holder has it, the descriptor is closed and -1
  // marks that no lock is held.
  if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

EditJournal::~EditJournal() {
  writer_.reset();  // everything on disk first
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::filesystem::path EditJournal::fileOf(const std::string& scriptId) const {
  return directory_ / (scriptId + ".journal");
}

void EditJournal::sync() { writer_->sync(); }

std::optional<std::string> EditJournal::recover(const std::string& scriptId, const std::string& storedContent) {
  if (!usableAsFileName(scriptId)) return std::nullopt;
  // Writes still queued must reach the disk before the file is read, or the newest entries would
  // be missed.
  writer_->sync();
  const std::filesystem::path file = fileOf(scriptId);
  auto bytes = readFile(file);
  if (!bytes) return std::nullopt;
  std::vector<JournalEntry> entries = readJournal(*bytes);
  // The base entry carries the script id, so a journal that begins with another script's base is
  // not replayed.
  bool forThisScript = !entries.empty() && entries.front().kind == JournalEntryKind::Base &&
                       entries.front().scriptId == scriptId;
  std::optional<std::string> replayed = forThisScript ? replayJournal(entries, storedContent) : std::nullopt;
  if (!replayed) {
    common::logWarning("[Journal] The journal of script " + scriptId +
                       " applies to other content; set aside as " + file.filename().string() + ".stale");
    std::filesystem::path aside = file;
    aside += ".stale";
    writer_->moveAside(file, aside);
    return std::nullopt;
  }
  // Equal content means there is nothing to offer; the file stays where it is.
  if (*replayed == storedContent) return std::nullopt;
  common::logInfo("[Journal] Recovered unsaved changes of script " + scriptId);
  return replayed;
}

std::vector<std::string> EditJournal::journaledScripts() const {
  std::vector<std::string> ids;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
    // Journals set aside end in .stale and are therefore skipped.
    if (entry.path().extension() != ".journal") continue;
    std::string id = entry.path().stem().string();
    if (usableAsFileName(id)) ids.push_back(std::move(id));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

void EditJournal::discard(const std::string& scriptId) {
  if (!usableAsFileName(scriptId)) return;
  // An open script's changes since its last save are the file's to keep.
  if (auto open = scripts_.find(scriptId); open != scripts_.end() && !open->second.entries.empty()) return;
  writer_->remove(fileOf(scriptId));
}

void EditJournal::open(const std::string& scriptId, const std::string& storedContent, const editor::Document& doc) {
  if (!usableAsFileName(scriptId)) return;
  Script& script = scripts_[scriptId];
  // Drops entries of an earlier opening, while nextSeq_ runs on, so an old mark can't match a new
  // entry. The file itself is not touched here.
  script = Script{};
  script.baseHash = contentHash(storedContent);
  script.last = doc;
}

void EditJournal::record(const std::string& scriptId, const editor::Document& doc) {
  auto found = scripts_.find(scriptId);
  if (found == scripts_.end()) return;
  Script& script = found->second;
  const auto& before = script.last.blocks();
  const auto& after = doc.blocks();
  // A number is used up even when nothing changed; gaps do no harm, as marks are only compared for
  // equality.
  Entry entry{++nextSeq_, {}, {}};
  if (!(script.last.root == doc.root)) {
    entry.line = encodeDocumentEntry(doc);
  } else {
    // Blocks are shared between document versions: an unchanged block is the same pointer.
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    // The suffix stops at the prefix so no block is counted twice and the subtraction below can't
    // wrap. From A B C D to A X C D, prefix is 1 and suffix 2, so one block is removed at 1 and X
    // inserted.
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
      ++suffix;
    if (prefix == before.size() && prefix == after.size()) return;
    std::vector<editor::BlockPtr> inserted(after.begin() + static_cast<std::ptrdiff_t>(prefix),
                                           after.end() - static_cast<std::ptrdiff_t>(suffix));
    entry.line = encodeSpliceEntry(prefix, before.size() - prefix - suffix, inserted);
  }
  // Must precede add(), which encodes script.last when it compacts.
  script.last = doc;
  add(scriptId, script, std::move(entry));
}

// Puts a mark in the sequence of edits; the caller passes it to committed() once the content is
// stored. Returns 0 when the script is not open.
std::uint64_t EditJournal::saving(const std::string& scriptId, const std::string& content) {
  auto found = scripts_.find(scriptId);
  if (found == scripts_.end()) return 0;
  std::string hash = contentHash(content);
  Entry entry{++nextSeq_, encodeSavingEntry(hash), hash};
  std::uint64_t mark = entry.seq;
  add(scriptId, found->second, std::move(entry));
  return mark;
}

void EditJournal::committed(const std::string& scriptId, std::uint64_t mark) {
  auto found = scripts_.find(scriptId);
  if (found == scripts_.end()) return;
  Script& script = found->second;
  auto saved = std::find_if(script.entries.begin(), script.entries.end(),
                            [mark](const Entry& e) { return e.seq == mark && !e.hash.empty(); });
  if (saved == script.entries.end()) return;  // from before the script was opened again
  script.baseHash = saved->hash;
  // Edits made while the save was running stay. With entries 5 (edit), 6 (saving) and 7 (edit),
  // committing 6 leaves only 7, now based on the content saved at 6.
  script.entries.erase(script.entries.begin(), saved + 1);
  script.bytes = 0;
  for (const Entry& e : script.entries) script.bytes += e.line.size();
  if (script.entries.empty()) {
    writer_->remove(fileOf(scriptId));
    script.onDisk = false;
    return;
  }
  writeWhole(scriptId, script);
}

void EditJournal::add(const std::string& scriptId, Script& script, Entry entry) {
  script.bytes += entry.line.size();
  // Copied before the entry is moved away, for the append at the end.
  std::string line = entry.line;
  script.entries.push_back(std::move(entry));
  if (script.bytes > kJournalCompactionBytes) {
    // One whole document stands for everything since the base; the saving marks go with it,
    // and a commit of one of them finds nothing to drop.
    script.entries.clear();
    script.entries.push_back(Entry{++nextSeq_, encodeDocumentEntry(script.last), {}});
    script.bytes = script.entries.back().line.size();
    writeWhole(scriptId, script);
    return;
  }
  // The first entry after opening or after a full commit needs a base line before it, so the file
  // is written whole.
  if (!script.onDisk) {
    writeWhole(scriptId, script);
    return;
  }
  writer_->append(fileOf(scriptId), std::move(line));
}

void EditJournal::writeWhole(const std::string& scriptId, Script& script) {
  std::string bytes = encodeBaseEntry(scriptId, script.baseHash);
  for (const Entry& e : script.entries) bytes += e.line;
  writer_->rewrite(fileOf(scriptId), std::move(bytes));
  script.onDisk = true;
}

}  // namespace penlore::store
