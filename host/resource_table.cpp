/*
 * Keeps resources in one sorted map, whether they are compressed blobs linked into the program or
 * plain strings handed in. Both factories fill the same Stored records, and read uses the
 * compressed flag to choose between decompressing and copying. Once built, a table is not changed
 * by its public methods.
 */
#include "host/resource_table.h"

#include <brotli/decode.h>

#include "host/embedded_data.h"

namespace penlore::host {

const ResourceTable& ResourceTable::embedded() {
  // Built once, on first use; C++ makes this initialisation thread-safe. The entries point at the
  // static blob arrays, so no compressed bytes are copied.
  static const ResourceTable table = [] {
    ResourceTable result;
    for (std::size_t i = 0; i < embedded::kEntryCount; ++i) {
      const embedded::Blob& blob = embedded::kBlobs[embedded::kEntries[i].blob];
      Stored stored;
      stored.data = blob.data;
      stored.size = blob.compressedSize;
      stored.originalSize = blob.originalSize;
      result.entries_.emplace(embedded::kEntries[i].key, std::move(stored));
    }
    for (std::size_t i = 0; i < embedded::kInlineScriptDigestCount; ++i) {
      // The prefix makes each digest a policy source value, still without its quotes.
      result.digests_.push_back(std::string("sha256-") + embedded::kInlineScriptDigests[i]);
    }
    return result;
  }();
  return table;
}

ResourceTable ResourceTable::fromBytes(std::map<std::string, std::string> resources) {
  ResourceTable result;
  for (auto& [key, bytes] : resources) {
    Stored stored;
    stored.compressed = false;
    // The size must be taken before the move on the next line empties the string.
    stored.originalSize = bytes.size();
    stored.plain = std::move(bytes);
    result.entries_.emplace(key, std::move(stored));
  }
  return result;
}

bool ResourceTable::contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }

common::Result<std::string> ResourceTable::read(std::string_view key) const {
  auto found = entries_.find(key);
  if (found == entries_.end()) return common::Result<std::string>::failure("Not found");
  const Stored& stored = found->second;
  if (!stored.compressed) return stored.plain;
  std::string out(stored.originalSize, '\0');
  // The decoder takes the buffer's capacity in size and writes back the number of bytes produced.
  // A stream that decodes to fewer bytes than recorded is therefore caught by the comparison
  // below.
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(stored.size, stored.data, &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != stored.originalSize) {
    return common::Result<std::string>::failure("Embedded resource " + std::string(key) +
                                                " failed to decompress");
  }
  return out;
}

std::vector<std::string> ResourceTable::keys() const {
  std::vector<std::string> result;
  for (const auto& [key, stored] : entries_) result.push_back(key);
  return result;
}

}  // namespace penlore::host
