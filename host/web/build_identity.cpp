#include "host/web/build_identity.h"

#include <glib.h>

#include <cstdint>

#include "host/resource_table.h"

namespace penlore::host {

std::string contentBuildId(const ResourceTable& table, std::string_view version) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  auto update = [checksum](std::string_view bytes) {
    // Each part is preceded by its length, so no two tables hash the same by shifting bytes.
    const std::uint64_t size = bytes.size();
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(&size), sizeof size);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  };
  for (const std::string& key : table.keys()) {
    update(key);
    auto bytes = table.read(key);
    update(bytes ? std::string_view(bytes.value()) : std::string_view("unreadable"));
  }
  std::string digest = g_checksum_get_string(checksum);
  g_checksum_free(checksum);
  return std::string(version) + "-" + digest.substr(0, 16);
}

}  // namespace penlore::host
