#pragma once
// The content stored in the executable, looked up by key ("/index.html") and decompressed on
// request. Tests build small tables of their own from plain bytes.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace penlore::host {

class ResourceTable {
 public:
  // The table generated into this executable.
  static const ResourceTable& embedded();

  // A table of uncompressed resources (tests and tools).
  static ResourceTable fromBytes(std::map<std::string, std::string> resources);

  bool contains(std::string_view key) const;
  // The resource's bytes; fails when the key is missing or the stored bytes do not decompress.
  common::Result<std::string> read(std::string_view key) const;
  std::vector<std::string> keys() const;
  // Digests ('sha256-' values without the quotes) of the inline scripts the build found.
  const std::vector<std::string>& inlineScriptDigests() const { return digests_; }

 private:
  struct Stored {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t originalSize = 0;
    bool compressed = true;
    std::string plain;  // for tables built from bytes
  };
  std::map<std::string, Stored, std::less<>> entries_;
  std::vector<std::string> digests_;
};

}  // namespace penlore::host
