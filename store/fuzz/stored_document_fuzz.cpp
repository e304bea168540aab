// Stored documents are read back from a file any program can change: validation and migration
// must handle whatever text they find without crashing. The first byte picks the collection and
// the version the document claims to have been written with; the rest is the document text.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.h"
#include "store/migrations.h"
#include "store/schemas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace penlore;
  if (size < 1) return 0;
  const auto& schemas = store::collectionSchemas();
  const store::CollectionSchema& schema = schemas[data[0] % schemas.size()];
  const int fromVersion = (data[0] / schemas.size()) % (schema.version + 1);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto parsed = common::parseJson(text);
  if (!parsed) return 0;
  (void)store::validateDocument(schema, *parsed);
  if (!parsed->is_object()) return 0;
  auto migrated = store::migrateDocument(schema.name, *parsed, fromVersion, schema.version,
                                         1'700'000'000'000);
  if (migrated) (void)store::validateDocument(schema, *migrated);
  return 0;
}
