#pragma once
// The table the build generates (host/tools/embed_content.cpp): Brotli-compressed blobs, the
// keys that name them (two keys may share a blob), the SHA-256 digests of inline scripts found
// in the pages and the injected scripts, and the text of the script the desktop host injects.

#include <cstddef>

namespace penlore::host::embedded {

struct Blob {
  const unsigned char* data;
  std::size_t compressedSize;
  std::size_t originalSize;
};

struct Entry {
  const char* key;  // "/index.html", "/fonts/JetBrainsMono-Regular.ttf", ...
  std::size_t blob;
};

extern const Blob kBlobs[];
extern const std::size_t kBlobCount;
extern const Entry kEntries[];  // sorted by key
extern const std::size_t kEntryCount;
extern const char* const kInlineScriptDigests[];  // base64 SHA-256 values
extern const std::size_t kInlineScriptDigestCount;
extern const char* const kDesktopBridgeScript;

}  // namespace penlore::host::embedded
