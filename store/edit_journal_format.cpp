/*
 * Turns journal entries into checksummed lines and back, and replays them onto stored content. The
 * encoders build a JSON payload and pass it to one helper that adds checksum and newline. Reading
 * checks each line against its checksum, decodes it by type and collects entries until the first
 * that fails. Replay then picks the entry from which the document is known and applies the rest in
 * order, as splice indexes hold only against the state the earlier entries left.
 */
#include "store/edit_journal_format.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "editor/stored_form.h"

namespace penlore::store {

namespace {

using nlohmann::json;

// Entries are small and shallow (a block holds runs); anything nested deeper is damage.
constexpr int kMaxEntryDepth = 16;

// The bytes are taken as unsigned: a sign-extended 0xC3 would alter the upper bits too and no
// longer match hashes already on disk.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Zero padding keeps the width fixed, 255 giving 00000000000000ff, which readJournal relies on
// when it cuts the checksum off at 16 characters.
std::string hex16(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string line(const std::string& payload) { return hex16(fnv1a(payload)) + " " + payload + "\n"; }

// Counts open brackets outside strings without parsing, so 16 levels pass and a 17th is refused
// before a value tree is built.
bool shallowEnough(std::string_view payload) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < payload.size(); ++i) {
    char c = payload[i];
    if (inString) {
      // Skips the escaped character, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxEntryDepth) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

std::optional<std::string> stringField(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::size_t> countField(const json& j, const char* key) {
  auto it = j.find(key);
  // Negative numbers and fractions are refused here, so -1 cannot turn into a huge index.
  if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::size_t>();
}

std::optional<JournalEntry> decodePayload(std::string_view payload) {
  if (!shallowEnough(payload)) return std::nullopt;
  json j = json::parse(payload, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  auto type = stringField(j, "t");
  if (!type) return std::nullopt;
  JournalEntry entry;
  if (*type == "base" || *type == "saving") {
    auto hash = stringField(j, "hash");
    if (!hash) return std::nullopt;
    entry.kind = *type == "base" ? JournalEntryKind::Base : JournalEntryKind::Saving;
    entry.contentHash = *hash;
    // Saving marks are written without a script, so a missing one is no damage.
    entry.scriptId = stringField(j, "script").value_or("");
    return entry;
  }
  if (*type == "doc") {
    auto content = stringField(j, "content");
    if (!content) return std::nullopt;
    entry.kind = JournalEntryKind::Document;
    entry.content = std::move(*content);
    return entry;
  }
  if (*type == "splice") {
    auto at = countField(j, "at");
    auto remove = countField(j, "remove");
    auto blocks = j.find("blocks");
    if (!at || !remove || blocks == j.end() || !blocks->is_array()) return std::nullopt;
    entry.kind = JournalEntryKind::Splice;
    entry.at = *at;
    entry.remove = *remove;
    for (const json& block : *blocks) {
      auto read = editor::readStoredBlock(block.dump());
      // One unreadable block drops the whole entry: a shorter list would shift the index of later
      // blocks.
      if (!read) return std::nullopt;
      entry.blocks.push_back(std::move(read).value());
    }
    return entry;
  }
  return std::nullopt;
}

}  // namespace

std::string contentHash(std::string_view content) { return hex16(fnv1a(content)); }

std::string encodeBaseEntry(std::string_view scriptId, std::string_view hash) {
  return line(json{{"t", "base"}, {"script", scriptId}, {"hash", hash}}.dump());
}

std::string encodeSavingEntry(std::string_view hash) { return line(json{{"t", "saving"}, {"hash", hash}}.dump()); }

std::string encodeSpliceEntry(std::size_t at, std::size_t remove, const std::vector<editor::BlockPtr>& blocks) {
  // The blocks' stored form is appended straight into the text; at 3, remove 1 and no blocks give
  // {"t":"splice","at":3,"remove":1,"blocks":[]}.
  std::string payload = "{\"t\":\"splice\",\"at\":" + std::to_string(at) + ",\"remove\":" + std::to_string(remove) +
                        ",\"blocks\":[";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i) payload += ',';
    editor::appendStoredBlock(payload, *blocks[i]);
  }
  payload += "]}";
  return line(payload);
}

std::string encodeDocumentEntry(const editor::Document& doc) {
  return line(json{{"t", "doc"}, {"content", editor::writeStoredDocument(doc)}}.dump());
}

std::vector<JournalEntry> readJournal(std::string_view bytes) {
  std::vector<JournalEntry> entries;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) break;  // torn: the last write did not finish
    std::string_view text = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    // 16 digits, the space and at least one payload character make 18.
    if (text.size() < 18 || text[16] != ' ') break;
    std::string_view payload = text.substr(17);
    if (text.substr(0, 16) != hex16(fnv1a(payload))) break;
    auto entry = decodePayload(payload);
    // Stops rather than skips: later splices count blocks from the state this entry would have
    // left.
    if (!entry) break;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

std::optional<std::string> replayJournal(const std::vector<JournalEntry>& entries, std::string_view storedContent) {
  const std::string storedHash = contentHash(storedContent);
  std::optional<std::size_t> start;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry& e = entries[i];
    bool known = e.kind == JournalEntryKind::Document ||
                 ((e.kind == JournalEntryKind::Base || e.kind == JournalEntryKind::Saving) && e.contentHash == storedHash);
    // The last match wins. For base A, splice, saving B, splice, stored content B starts at index
    // 2 and replays only the final splice, while A starts at 0 and replays both. A whole document
    // counts whatever is stored, since it carries its own state.
    if (known) start = i;
  }
  if (!start) return std::nullopt;
  auto initial = editor::readStoredDocument(entries[*start].kind == JournalEntryKind::Document
                                                ? std::string_view(entries[*start].content)
                                                : storedContent);
  if (!initial) return std::nullopt;
  editor::Document doc = std::move(initial).value();
  for (std::size_t i = *start + 1; i < entries.size(); ++i) {
    const JournalEntry& e = entries[i];
    if (e.kind == JournalEntryKind::Document) {
      auto read = editor::readStoredDocument(e.content);
      if (!read) break;
      doc = std::move(read).value();
    } else if (e.kind == JournalEntryKind::Splice) {
      // Compares by subtraction because at + remove could wrap around. With 5 blocks, at 3 allows
      // remove 2, but remove 3 ends the replay; the changes applied so far are kept.
      if (e.at > doc.size() || e.remove > doc.size() - e.at) break;
      doc.eraseBlocks(e.at, e.at + e.remove);
      for (std::size_t b = 0; b < e.blocks.size(); ++b) {
        editor::Block block = e.blocks[b];
        block.key = 0;
        doc.insertBlock(e.at + b, std::move(block));
      }
    }
  }
  return editor::writeStoredDocument(doc);
}

}  // namespace penlore::store
