#pragma once
// The journal of the editor's applied changes, so that a kill or a power cut between autosaves
// loses no typing. Each opened script's changes are appended to <directory>/<scriptId>.journal
// as block splices against the content the script was stored with, and reach the disk on the
// writer thread within milliseconds, without the caller waiting. A content handed to a save is
// marked; once that save committed, the file is rewritten to hold only what came after it (or
// removed when nothing did). At the next open, recover() replays a journal that is newer than
// the stored content.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/document.h"

namespace penlore::store {

class JournalWriter;

// Above this many bytes of entries since the last committed save, the journal is rewritten as
// one whole document (the saves keep failing, say).
inline constexpr std::size_t kJournalCompactionBytes = 4 * 1024 * 1024;

class EditJournal {
 public:
  explicit EditJournal(std::filesystem::path directory);
  ~EditJournal();  // everything handed over is on disk
  EditJournal(const EditJournal&) = delete;
  EditJournal& operator=(const EditJournal&) = delete;

  // The content the journal of `scriptId` leads to when it is newer than `storedContent`. A
  // journal that applies to other content (the script was changed elsewhere) is set aside as
  // <scriptId>.journal.stale.
  std::optional<std::string> recover(const std::string& scriptId, const std::string& storedContent);

  // Whether this process is the one that journals in the directory (another process of the same
  // data folder, a second penlore-web, may be typing into its journals right now).
  bool ownsDirectory() const { return lockFd_ >= 0; }
  // The scripts that have a journal on disk.
  std::vector<std::string> journaledScripts() const;
  // Removes the journal of a script whose content was saved (unless it was changed since).
  void discard(const std::string& scriptId);

  // Starts journaling a script whose editor holds `doc`, loaded from `storedContent`.
  void open(const std::string& scriptId, const std::string& storedContent, const editor::Document& doc);
  // The editor's document after a change.
  void record(const std::string& scriptId, const editor::Document& doc);
  // `content` was handed to a save; the mark identifies it to committed().
  std::uint64_t saving(const std::string& scriptId, const std::string& content);
  // The save of `mark` committed.
  void committed(const std::string& scriptId, std::uint64_t mark);

  // Waits until everything handed over is on disk.
  void sync();
  std::filesystem::path fileOf(const std::string& scriptId) const;

 private:
  struct Entry {
    std::uint64_t seq;
    std::string line;
    std::string hash;  // saving marks: the content's hash
  };
  struct Script {
    std::string baseHash;
    std::vector<Entry> entries;  // since the base
    std::size_t bytes = 0;
    editor::Document last;
    bool onDisk = false;  // the file holds the base and every entry
  };
  void add(const std::string& scriptId, Script& script, Entry entry);
  void writeWhole(const std::string& scriptId, Script& script);

  std::filesystem::path directory_;
  std::unique_ptr<JournalWriter> writer_;
  std::map<std::string, Script> scripts_;
  std::uint64_t nextSeq_ = 0;
  int lockFd_ = -1;
};

}  // namespace penlore::store
