/*
 * Checks how script content is compressed, read back and cached in memory. The first tests call
 * the free functions for compressing and decompressing directly, then a manager runs the same path
 * with its caches and log lines. What storing returns is handed to retrieval under the same id,
 * since the stored text and the id together decide whether a cache entry may answer. The last test
 * connects the manager to a real database, whose change events drop entries unless the manager
 * marked the write as its own.
 */
#include "store/content_manager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

#include "common/log.h"
#include "common/utf8.h"
#include "store/lz_string.h"
#include "store/tests/store_helpers.h"

namespace penlore::store {
namespace {

// Text that LZ-String cannot shrink: random code points from a wide range.
std::string noise(std::size_t bytes, unsigned seed = 3) {
  // The seed is fixed, so each run tests the same text.
  std::mt19937 rng(seed);
  std::string out;
  // Whole characters of three bytes are added while they fit, and the rest is padded: 20000 bytes
  // become 6666 characters (19998 bytes) and two 'x'.
  while (out.size() + 3 <= bytes) {
    // The range is U+4E00 to U+9DFF, where every code point takes three bytes in UTF-8 and none is
    // a surrogate, so the fixed three-byte encoding below stays valid.
    char32_t cp = 0x4E00 + rng() % 0x5000;
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  while (out.size() < bytes) out += 'x';
  return out;
}

// Each letter takes two bytes in UTF-8, so the result has twice as many bytes as letters; the
// threshold cases rely on that.
std::string cyrillic(std::size_t letters) {
  std::string out;
  for (std::size_t i = 0; i < letters; ++i) out += "Ж";
  return out;
}

// The cases sit on both sides of the limit, which counts UTF-8 bytes and must be exceeded: 5120
// stays plain, 5121 is compressed. 3000 Cyrillic letters would be under the limit if characters
// were counted, but their 6000 bytes are over it.
TEST(ContentManager, CompressesOnlyAboveTheThresholdAndWhenItPays) {
  struct Case {
    const char* name;
    std::string content;
    bool compressed;
  } cases[] = {
      {"exactly 5120 bytes", std::string(5120, 'a'), false},
      {"5121 bytes", std::string(5121, 'a'), true},
      {"2000 Cyrillic letters are 4000 bytes", cyrillic(2000), false},
      {"3000 Cyrillic letters are 6000 bytes", cyrillic(3000), true},
      {"incompressible", noise(20000), false},
  };
  for (const Case& c : cases) {
    CompressedContent out = compressContent(c.content);
    EXPECT_EQ(out.isCompressed, c.compressed) << c.name;
    EXPECT_EQ(out.stats.originalSize, c.content.size()) << c.name;
    if (c.compressed) {
      // Compression has to save more than a tenth: for 5121 bytes the result must be below 4608.
      EXPECT_LT(out.stats.compressedSize, c.content.size() * 9 / 10) << c.name;
      EXPECT_EQ(out.stats.compressedSize, out.content.size()) << c.name;
      auto back = decompressContent(out.content);
      ASSERT_TRUE(back.has_value()) << c.name;
      EXPECT_EQ(back->content, c.content) << c.name;
      EXPECT_EQ(back->size, c.content.size()) << c.name;
    } else {
      // Content that is left alone comes back unchanged, and both sizes then report its own
      // length.
      EXPECT_EQ(out.content, c.content) << c.name;
      EXPECT_EQ(out.stats.compressedSize, out.stats.originalSize) << c.name;
    }
  }
  EXPECT_EQ(cyrillic(2000).size(), 4000u);
  // Every kind of character survives, and malformed bytes come back as U+FFFD as everywhere else.
  std::string mixed;
  // One round is 25 bytes, so 400 rounds make 10000, well over the limit. 0xff never occurs in
  // UTF-8, and 0xc3 opens a two-byte sequence that '(' cannot finish.
  for (int i = 0; i < 400; ++i) mixed += "café 東京 🎬 Ж \xff\xc3( ";
  CompressedContent packed = compressContent(mixed);
  ASSERT_TRUE(packed.isCompressed);
  auto back = decompressContent(packed.content);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->content, common::utf16ToUtf8(common::utf8ToUtf16(mixed)));
  // Thresholds can be given.
  EXPECT_TRUE(compressContent(std::string(100, 'a'), 10).isCompressed);
  // This text is over the limit and compresses well, so only the third argument can keep it plain:
  // 0.0001 of 6000 bytes is less than one byte.
  EXPECT_FALSE(compressContent(std::string(6000, 'a'), 5120, 0.0001).isCompressed);
}

TEST(ContentManager, DecompressionRefusesWhatIsNotCompressedContent) {
  EXPECT_FALSE(decompressContent("").has_value());
  EXPECT_FALSE(decompressContent("{\"root\":{}}").has_value());
  // Half a stream must be refused as a whole, not returned as a shorter script.
  std::string packed = compressContent(std::string(8000, 'q')).content;
  EXPECT_FALSE(decompressContent(packed.substr(0, packed.size() / 2)).has_value());
  // A stream that encodes the empty text counts as a failure too.
  EXPECT_FALSE(decompressContent(common::utf16ToUtf8(compressToUTF16(u""))).has_value());
}

TEST(ContentManager, StoreContentReportsStrategyCachesAndWarnsAboutSize) {
  common::LogCapture log;
  ContentManager manager;
  // Empty content takes the same call as any other and yields zero sizes, not an error.
  StoredContent empty = manager.storeContent("s", "");
  EXPECT_EQ(empty.content, "");
  EXPECT_FALSE(empty.strategy.isCompressed);
  EXPECT_EQ(empty.strategy.originalSize, 0u);
  EXPECT_EQ(empty.strategy.storedSize, 0u);

  std::string doc(10000, 'z');
  StoredContent stored = manager.storeContent("s", doc);
  EXPECT_TRUE(stored.strategy.isCompressed);
  EXPECT_FALSE(stored.strategy.isChunked);
  EXPECT_EQ(stored.strategy.originalSize, 10000u);
  EXPECT_EQ(stored.strategy.storedSize, stored.content.size());
  EXPECT_TRUE(log.contains("[Content Manager] Compressed content: 10000 → "));
  EXPECT_TRUE(manager.decompressedCache().contains("s"));

  log.clear();
  // The id and the stored text both match what was just stored, so the answer comes from the cache
  // without decompressing.
  auto hit = manager.retrieveContent("s", stored.content, true);
  ASSERT_TRUE(hit.ok());
  EXPECT_EQ(*hit, doc);
  EXPECT_TRUE(log.contains("[Content Manager] Cache HIT (decompressed): s"));

  // A cache entry never answers for a different stored text.
  std::string other = compressContent(std::string(9000, 'y')).content;
  auto fresh = manager.retrieveContent("s", other, true);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(*fresh, std::string(9000, 'y'));

  auto bad = manager.retrieveContent("t", "garbage", true);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.errorMessage(), "Failed to decompress content for script t");
  EXPECT_TRUE(log.contains("Failed to decompress content"));

  log.clear();
  // Noise stays uncompressed, so the full 600000 bytes remain to be stored. The size leads to a
  // warning only; the content is still accepted.
  StoredContent big = manager.storeContent("big", noise(600000));
  EXPECT_FALSE(big.strategy.isCompressed);
  EXPECT_TRUE(log.contains("[Content Manager] Content size 600000 bytes exceeds chunking "
                           "threshold. Consider implementing chunk storage."));
}

TEST(ContentManager, CachesEvictTheLeastRecentlyUsedByBytes) {
  common::LogCapture log;
  ByteLruCache cache(100);
  cache.put("a", std::string(40, 'a'));
  cache.put("b", std::string(40, 'b'));
  ASSERT_NE(cache.get("a"), nullptr);  // a is now the most recent
  // 40 + 40 + 40 is 120 bytes, over the limit of 100; dropping b, the least recently used, brings
  // it to 80.
  cache.put("c", std::string(40, 'c'));  // evicts b
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_TRUE(cache.contains("c"));
  EXPECT_EQ(cache.bytes(), 80u);
  // The old 40 bytes are subtracted before the new 10 are added: 80 - 40 + 10 = 50.
  cache.put("a", std::string(10, 'A'));  // rewriting replaces the old entry
  EXPECT_EQ(cache.bytes(), 50u);
  // An entry larger than the whole cache is logged but still kept, and putting it in evicts
  // nothing yet.
  cache.put("huge", std::string(150, 'h'));
  EXPECT_TRUE(log.contains("Entry size 150 exceeds max cache size 100"));
  EXPECT_TRUE(cache.contains("huge"));
  EXPECT_TRUE(cache.contains("a"));
  // The total is now 210 bytes. Dropping c leaves 170, still too much, so the huge entry has to go
  // as well.
  cache.put("d", std::string(10, 'd'));  // now over the limit: the oldest go first
  EXPECT_FALSE(cache.contains("c"));
  EXPECT_FALSE(cache.contains("huge"));
  EXPECT_TRUE(cache.contains("d"));

  ContentManager manager;
  // The limits are 50 MiB for compressed and 30 MiB for decompressed content.
  EXPECT_EQ(manager.compressedCache().maxBytes(), 52428800u);
  EXPECT_EQ(manager.decompressedCache().maxBytes(), 31457280u);
}

TEST(ContentManager, OutsideChangesToAScriptDropItsCacheEntries) {
  testing::StoreFixture f;
  ContentManager manager;
  manager.watch(*f.db);
  std::string doc(12000, 'k');
  StoredContent stored = manager.storeContent("script-1", doc);
  {
    // While this guard lives, a change event for script-1 counts as the manager's own write and
    // leaves the cache alone. The block ends it before the next save.
    ContentManager::OwnWrite own(manager, "script-1");
    testing::saveOk(*f.records, "scripts",
                    {{"id", "script-1"}, {"title", "T"}, {"projectId", "project-1"},
                     {"content", stored.content}, {"isCompressed", true}});
  }
  EXPECT_TRUE(manager.decompressedCache().contains("script-1"));
  // A pull or a restore writes the record by another path.
  testing::saveOk(*f.records, "scripts", {{"id", "script-1"}, {"content", "{}"}, {"isCompressed", false}});
  EXPECT_FALSE(manager.decompressedCache().contains("script-1"));
  EXPECT_FALSE(manager.compressedCache().contains("script-1"));
  // The manager is declared after the fixture and destroyed before it, so it stops observing while
  // both still exist.
  manager.unwatch();
}

}  // namespace
}  // namespace penlore::store
