// The database file is outside input too: a damaged or foreign file must fail to open (or open)
// cleanly, and whatever opens must answer reads without crashing.

#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/log.h"
#include "common/scheduler.h"
#include "store/database.h"
#include "store/schemas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace penlore;
  static const std::filesystem::path dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "penlore-dbfuzz-XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  const auto file = dir / store::Database::kFileName;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ec;
    std::filesystem::remove(file.string() + suffix, ec);
  }
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  common::LogCapture quiet;
  common::ManualScheduler clock;
  auto db = store::Database::open(dir, clock);
  if (!db) return 0;
  for (const auto& schema : store::collectionSchemas()) {
    (void)(*db)->find(schema.name);
    (void)(*db)->findById(schema.name, "main");
  }
  (void)(*db)->close();
  return 0;
}
