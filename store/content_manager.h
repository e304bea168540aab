#pragma once
// Script content on its way to and from storage: documents above 5120 bytes of UTF-8 are
// compressed with LZ-String (UTF-16 form) and kept compressed only when that saves at least
// 10 %; two byte-bounded LRU caches (stored texts, plain content) spare repeated
// decompression. Cache entries are dropped whenever a script record changes by any path other
// than this manager's own saves (a pull, a restore, a backup import).

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/result.h"

namespace penlore::store {

class Database;

inline constexpr std::size_t COMPRESSION_THRESHOLD = 5120;
inline constexpr double COMPRESSION_RATIO_THRESHOLD = 0.9;
inline constexpr std::size_t CHUNKING_THRESHOLD = 512000;
inline constexpr std::size_t COMPRESSED_CACHE_SIZE_MB = 50;
inline constexpr std::size_t DECOMPRESSED_CACHE_SIZE_MB = 30;

struct CompressionStats {
  std::size_t originalSize = 0;    // UTF-8 bytes of the plain text
  std::size_t compressedSize = 0;  // UTF-8 bytes of what is stored
  double compressionRatio = 1.0;   // compressedSize / originalSize
};

struct CompressedContent {
  std::string content;  // the text to store
  bool isCompressed = false;
  CompressionStats stats;
};

// Compresses content above `sizeThreshold` bytes when the result is below `ratioThreshold` of
// the original; otherwise returns it unchanged.
CompressedContent compressContent(std::string_view content,
                                  std::size_t sizeThreshold = COMPRESSION_THRESHOLD,
                                  double ratioThreshold = COMPRESSION_RATIO_THRESHOLD);

struct DecompressedContent {
  std::string content;
  std::size_t size = 0;  // UTF-8 bytes
};
// The plain content of a compressed text, or nothing when it cannot be decompressed (or
// decompresses to nothing).
std::optional<DecompressedContent> decompressContent(std::string_view stored);

struct StorageStrategy {
  bool isCompressed = false;
  bool isChunked = false;  // always false: content is stored whole
  std::size_t originalSize = 0;
  std::size_t storedSize = 0;
};

struct StoredContent {
  std::string content;
  StorageStrategy strategy;
};

// A cache of texts by key, bounded by the total UTF-8 size of its entries; the entry used least
// recently is evicted first.
class ByteLruCache {
 public:
  explicit ByteLruCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

  void put(const std::string& key, std::string value);
  // The entry, refreshing its last use.
  const std::string* get(const std::string& key);
  bool contains(const std::string& key) const { return index_.count(key) != 0; }
  void erase(const std::string& key);
  void clear();
  std::size_t bytes() const { return bytes_; }
  std::size_t size() const { return index_.size(); }
  std::size_t maxBytes() const { return maxBytes_; }

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

class ContentManager {
 public:
  ContentManager();
  ~ContentManager();
  ContentManager(const ContentManager&) = delete;
  ContentManager& operator=(const ContentManager&) = delete;

  StoredContent storeContent(const std::string& scriptId, std::string_view content);
  // storeContent for content already compressed (by compressContent, on another thread).
  StoredContent storeCompressed(const std::string& scriptId, std::string_view content,
                                CompressedContent packed);
  common::Result<std::string> retrieveContent(const std::string& scriptId,
                                              std::string_view stored, bool isCompressed);

  // Drops both cache entries of a script.
  void invalidate(const std::string& scriptId);
  void clearCaches();

  // Listens to the database's `scripts` collection and invalidates the entries of every script
  // whose record changes, except while this manager's own save of that script is running.
  void watch(Database& database);
  void unwatch();

  // Marks a save of the script's record that stores what storeContent just cached.
  class OwnWrite {
   public:
    OwnWrite(ContentManager& manager, std::string scriptId);
    ~OwnWrite();
    OwnWrite(const OwnWrite&) = delete;
    OwnWrite& operator=(const OwnWrite&) = delete;

   private:
    ContentManager& manager_;
    std::string previous_;
  };

  ByteLruCache& compressedCache() { return compressed_; }
  ByteLruCache& decompressedCache() { return decompressed_; }

 private:
  ByteLruCache compressed_;
  ByteLruCache decompressed_;
  Database* watched_ = nullptr;
  std::uint64_t observer_ = 0;
  std::string ownWriteId_;
};

}  // namespace penlore::store
