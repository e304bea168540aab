/*
 * Makes random and name-based UUIDs and cuts them down to short record ids. The record functions
 * all end in recordIdFromUuid; scopedRecordId builds a longer name and passes it to
 * nameBasedRecordId, so its result is as repeatable as a plain name-based one.
 */
#include "common/ids.h"

#include <glib.h>
#include <uuid/uuid.h>

#include <array>
#include <stdexcept>

namespace penlore::common {

namespace {

std::string formatUuid(const unsigned char bytes[16]) {
  // 36 characters of text plus the terminating NUL that uuid_unparse_lower writes.
  char text[37];
  uuid_unparse_lower(bytes, text);
  return std::string(text, 36);
}

}  // namespace

std::string uuidV4() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  return formatUuid(bytes);
}

std::string uuidV5(std::string_view name, std::string_view namespaceUuid) {
  uuid_t ns;
  // uuid_parse needs NUL-terminated text, which a string_view does not promise.
  std::string nsText(namespaceUuid);
  if (uuid_parse(nsText.c_str(), ns) != 0) throw std::invalid_argument("invalid namespace UUID");

  GChecksum* sha1 = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(sha1, ns, 16);
  g_checksum_update(sha1, reinterpret_cast<const guchar*>(name.data()),
                    static_cast<gssize>(name.size()));
  std::array<guint8, 20> digest{};
  gsize length = digest.size();
  g_checksum_get_digest(sha1, digest.data(), &length);
  g_checksum_free(sha1);

  unsigned char bytes[16];
  // SHA-1 gives 20 bytes; the last 4 are dropped.
  for (int i = 0; i < 16; ++i) bytes[i] = digest[i];
  // Sets the version digit to 5 and keeps the low four bits: 0xAB becomes 0x5B. The next line sets
  // the top two bits to the variant 10, so 0xFF becomes 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x50);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  return formatUuid(bytes);
}

std::string recordIdFromUuid(std::string_view kind, std::string_view uuid) {
  std::string id(kind);
  id += '-';
  id += uuid.substr(0, 12);
  return id;
}

std::string randomRecordId(std::string_view kind) { return recordIdFromUuid(kind, uuidV4()); }

std::string nameBasedRecordId(std::string_view kind, std::string_view name) {
  return recordIdFromUuid(kind, uuidV5(name));
}

std::string scopedRecordId(std::string_view kind, std::string_view scope, std::string_view name) {
  std::string scoped(scope);
  scoped += ':';
  scoped += name;
  return nameBasedRecordId(kind, scoped);
}

}  // namespace penlore::common
