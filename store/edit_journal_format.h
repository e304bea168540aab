#pragma once
// The form of an edit journal file: one entry per line, "<checksum> <payload>\n", the checksum
// being the 16 hexadecimal digits of the payload's 64-bit FNV-1a hash and the payload one line
// of JSON. The first entry names the script and the content it applies to ("base"); then come
// block splices ("splice": at, remove, blocks in their stored form), whole documents ("doc"),
// and marks of content handed to a save ("saving"). Reading stops at the first entry that is
// torn or damaged: everything before it is kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document.h"

namespace penlore::store {

enum class JournalEntryKind { Base, Splice, Document, Saving };

struct JournalEntry {
  JournalEntryKind kind = JournalEntryKind::Splice;
  std::string scriptId;     // base
  std::string contentHash;  // base, saving: the hash of the content it stands for
  std::size_t at = 0;       // splice
  std::size_t remove = 0;   // splice
  std::vector<editor::Block> blocks;  // splice
  std::string content;                // document: its stored form
};

// The hash that ties journal entries to stored content (hexadecimal FNV-1a, 64 bits).
std::string contentHash(std::string_view content);

// Encoded lines, each ending in "\n".
std::string encodeBaseEntry(std::string_view scriptId, std::string_view hash);
std::string encodeSavingEntry(std::string_view hash);
std::string encodeSpliceEntry(std::size_t at, std::size_t remove, const std::vector<editor::BlockPtr>& blocks);
std::string encodeDocumentEntry(const editor::Document& doc);

// The whole entries at the start of a journal file.
std::vector<JournalEntry> readJournal(std::string_view bytes);

// The document the entries lead to from `storedContent`: replay starts at the last entry whose
// state is known (the base or a saving mark with the stored content's hash, or a whole
// document) and applies what follows. None when no entry matches the stored content (the
// journal belongs to other content); a splice that does not fit ends the replay there.
std::optional<std::string> replayJournal(const std::vector<JournalEntry>& entries, std::string_view storedContent);

}  // namespace penlore::store
