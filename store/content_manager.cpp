/*
 * Compresses script content for storage, restores it, and keeps recent results in two byte-limited
 * caches keyed by script id. Text goes from UTF-8 to UTF-16, through the packer, and back to UTF-8
 * for storage; reading runs the same path in reverse. One cache holds the stored text and the
 * other the plain text, and a plain hit counts only while the stored text beside it equals the one
 * asked for. While a database is watched, changes to its scripts drop the cached entries, except
 * for the id named by a live OwnWrite.
 */
#include "store/content_manager.h"

#include <cstdio>

#include "common/log.h"
#include "common/utf8.h"
#include "store/database.h"
#include "store/lz_string.h"

namespace penlore::store {

namespace {

std::string percent(double ratio) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", ratio * 100.0);
  return buffer;
}

// UTF-8 to UTF-16 with a fast path for ASCII; malformed input takes the general converter.
std::u16string toUtf16(std::string_view text) {
  // One unit per byte is room enough, since UTF-16 never needs more units than UTF-8 needs bytes:
  // a four-byte character takes two units, and shorter ones take one.
  std::u16string out(text.size(), u'\0');
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out[n++] = b;
      ++i;
      continue;
    }
    std::size_t length = common::utf8SequenceLength(text, i);
    if (length == 0) return common::utf8ToUtf16(text);
    // The mask keeps the payload bits of the lead byte. For C3 A9, length 2 gives 0xFF >> 3 =
    // 0x1F, so 3 is kept, and (3 << 6) | 0x29 is U+00E9.
    char32_t cp = b & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and so becomes D83D DE00.
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(cp);
    }
    i += length;
  }
  out.resize(n);
  return out;
}

// UTF-16 to UTF-8 with a fast path for ASCII; lone surrogates take the general converter.
std::string toUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() + units.size() / 4);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (u > 0xDBFF || i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
        return common::utf16ToUtf8(units);
      char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
      common::appendUtf8(out, cp);
      ++i;
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

}  // namespace

CompressedContent compressContent(std::string_view content, std::size_t sizeThreshold,
                                  double ratioThreshold) {
  CompressedContent result;
  // The result starts as the plain text, so both early returns below hand back a complete answer.
  result.stats.originalSize = content.size();
  result.stats.compressedSize = content.size();
  result.content = std::string(content);
  if (content.size() <= sizeThreshold) return result;

  std::string packed = toUtf8(compressToUTF16(toUtf16(content)));
  // The packed size is measured in UTF-8, the form that is stored. The divisor is never zero,
  // because content longer than the threshold has at least one byte.
  double ratio = static_cast<double>(packed.size()) / static_cast<double>(content.size());
  common::logInfo("Compressed content: " + std::to_string(content.size()) + " bytes → " +
                  std::to_string(packed.size()) + " bytes (" + percent(ratio) + "%)");
  // With a threshold of 0.9, 1000 bytes packed into 950 stay plain, because a ratio of 0.95 saves
  // too little.
  if (ratio >= ratioThreshold) return result;
  result.isCompressed = true;
  result.stats.compressedSize = packed.size();
  result.stats.compressionRatio = ratio;
  result.content = std::move(packed);
  return result;
}

std::optional<DecompressedContent> decompressContent(std::string_view stored) {
  // Besides having nothing to restore, empty input would leave units.back() below without a last
  // unit.
  if (stored.empty()) return std::nullopt;
  // Compressed text holds only code units from U+0020 to U+801F, never surrogates, so its UTF-8
  // form converts back exactly; anything else is not ours.
  std::u16string units = toUtf16(stored);
  // Compressed text always ends with a space and packs 15 bits per unit above 31.
  if (units.back() != u' ') return std::nullopt;
  for (char16_t unit : units)
    if (unit < 32 || unit > 32 + 0x7FFF) return std::nullopt;
  auto plain = decompressFromUTF16(units);
  // An empty result counts as a failure, which fits the storing side: storeContent never packs
  // empty content.
  if (!plain || plain->empty()) return std::nullopt;
  DecompressedContent result;
  result.content = toUtf8(*plain);
  result.size = result.content.size();
  return result;
}

// --- ByteLruCache ------------------------------------------------------------------------------

void ByteLruCache::put(const std::string& key, std::string value) {
  // Removing the old entry first keeps its bytes from being counted twice when a key is replaced.
  erase(key);
  std::size_t size = value.size();
  if (size > maxBytes_) {
    common::logWarning("Entry size " + std::to_string(size) + " exceeds max cache size " +
                       std::to_string(maxBytes_));
  } else {
    // Entries leave from the back, the least recently used end. With a limit of 100 and 90 bytes
    // held, adding 30 evicts until at most 70 remain.
    while (bytes_ + size > maxBytes_ && !order_.empty()) {
      bytes_ -= order_.back().value.size();
      index_.erase(order_.back().key);
      order_.pop_back();
    }
  }
  order_.push_front(Entry{key, std::move(value)});
  index_[key] = order_.begin();
  bytes_ += size;
}

const std::string* ByteLruCache::get(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  // splice moves the node without copying it, so the iterator in index_ stays valid. The returned
  // pointer lasts only until the entry is replaced, evicted or erased.
  order_.splice(order_.begin(), order_, it->second);
  return &it->second->value;
}

void ByteLruCache::erase(const std::string& key) {
  auto it = index_.find(key);
  if (it == index_.end()) return;
  bytes_ -= it->second->value.size();
  // The list node goes first, because its iterator is stored in the map entry erased next.
  order_.erase(it->second);
  index_.erase(it);
}

void ByteLruCache::clear() {
  order_.clear();
  index_.clear();
  bytes_ = 0;
}

// --- ContentManager ----------------------------------------------------------------------------

ContentManager::ContentManager()
    : compressed_(COMPRESSED_CACHE_SIZE_MB * 1024 * 1024),
      decompressed_(DECOMPRESSED_CACHE_SIZE_MB * 1024 * 1024) {}

// The observer captures this, so it must be removed before the manager goes; a watched database
// therefore has to live until then.
ContentManager::~ContentManager() { unwatch(); }

StoredContent ContentManager::storeContent(const std::string& scriptId,
                                           std::string_view content) {
  if (content.empty()) return StoredContent{};
  return storeCompressed(scriptId, content, compressContent(content));
}

StoredContent ContentManager::storeCompressed(const std::string& scriptId,
                                              std::string_view content,
                                              CompressedContent packed) {
  StoredContent stored;
  if (content.empty()) return stored;
  stored.strategy.isCompressed = packed.isCompressed;
  stored.strategy.originalSize = packed.stats.originalSize;
  stored.strategy.storedSize = packed.stats.compressedSize;
  if (packed.isCompressed) {
    common::logInfo("[Content Manager] Compressed content: " +
                    std::to_string(stored.strategy.originalSize) + " → " +
                    std::to_string(stored.strategy.storedSize) + " bytes (" +
                    percent(packed.stats.compressionRatio) + "%)");
  }
  if (stored.strategy.storedSize > CHUNKING_THRESHOLD) {
    common::logWarning("[Content Manager] Content size " +
                       std::to_string(stored.strategy.storedSize) +
                       " bytes exceeds chunking threshold. Consider implementing chunk storage.");
  }
  stored.content = std::move(packed.content);
  compressed_.put(scriptId, stored.content);
  // Content stored plain needs no second copy, as retrieveContent returns it without a look at the
  // caches.
  if (stored.strategy.isCompressed) decompressed_.put(scriptId, std::string(content));
  return stored;
}

common::Result<std::string> ContentManager::retrieveContent(const std::string& scriptId,
                                                            std::string_view stored,
                                                            bool isCompressed) {
  if (stored.empty()) return std::string();
  if (!isCompressed) return std::string(stored);
  if (const std::string* hit = decompressed_.get(scriptId)) {
    // A hit must belong to the text asked for: the stored text kept beside it says so.
    const std::string* storedHit = compressed_.get(scriptId);
    if (storedHit && *storedHit == stored) {
      common::logInfo("[Content Manager] Cache HIT (decompressed): " + scriptId);
      return *hit;
    }
  }
  auto plain = decompressContent(stored);
  if (!plain) {
    common::logError("Failed to decompress content");
    return common::Result<std::string>::failure("Failed to decompress content for script " +
                                                scriptId);
  }
  common::logInfo("[Content Manager] Decompressed content: " + std::to_string(stored.size()) +
                  " → " + std::to_string(plain->size) + " bytes");
  // Both caches are filled together, since a plain hit without its stored text cannot be verified.
  decompressed_.put(scriptId, plain->content);
  compressed_.put(scriptId, std::string(stored));
  return std::move(plain->content);
}

void ContentManager::invalidate(const std::string& scriptId) {
  compressed_.erase(scriptId);
  decompressed_.erase(scriptId);
}

void ContentManager::clearCaches() {
  compressed_.clear();
  decompressed_.clear();
}

void ContentManager::watch(Database& database) {
  unwatch();
  watched_ = &database;
  observer_ = database.observe("scripts", [this](const ChangeEvent& event) {
    // A write made under an OwnWrite keeps its cache entries; a change to another id drops that
    // script's.
    if (event.id == ownWriteId_) return;
    invalidate(event.id);
  });
}

void ContentManager::unwatch() {
  if (watched_) watched_->unobserve(observer_);
  watched_ = nullptr;
  observer_ = 0;
}

// The outer id is kept in previous_, so guards may nest if they end in reverse order, as scoped
// objects do.
ContentManager::OwnWrite::OwnWrite(ContentManager& manager, std::string scriptId)
    : manager_(manager), previous_(std::move(manager.ownWriteId_)) {
  manager_.ownWriteId_ = std::move(scriptId);
}

ContentManager::OwnWrite::~OwnWrite() { manager_.ownWriteId_ = std::move(previous_); }

}  // namespace penlore::store
