// A workspace backup of 50 scripts of 120 pages each (about 1,800 blocks per script, with their
// scenes and characters): the export (every record read, the document built, compressed and
// written to a new file) and the import of that file into an empty database (read, checked and
// written in one transaction). The goal is under 2 s each. BENCH_SMOKE=1 runs one round of each.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/bench_rounds.h"
#include "bench/screenplay_generator.h"
#include "bench/workspace_seed.h"
#include "common/log.h"
#include "common/scheduler.h"
#include "editor/stored_form.h"
#include "store/backup_format.h"
#include "store/backup_service.h"
#include "store/database.h"

namespace {

using namespace penlore;
using nlohmann::json;

constexpr std::size_t kBlocks120Pages = 1800;

using bench::broken;

std::filesystem::path scratch(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("penlore-backup-bench-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A database holding one project of 50 scripts, each with a 120-page content, 40 scenes and 10
// characters.
std::unique_ptr<store::Database> seededDatabase(common::Scheduler& clock, const std::filesystem::path& dir) {
  auto db = store::Database::open(dir, clock);
  if (!db) throw std::runtime_error(db.errorMessage());
  bench::seedWorkspace(*db.value(), "user-bench", {1, 50, 40, 10});
  const std::string content = editor::writeStoredDocument(bench::generateScreenplay(kBlocks120Pages));
  auto scripts = db.value()->find("scripts");
  if (!scripts) throw std::runtime_error(scripts.errorMessage());
  for (json script : scripts.value()) {
    script["content"] = content;
    if (!db.value()->upsert("scripts", script)) throw std::runtime_error("seeding the contents failed");
  }
  return std::move(db.value());
}

std::string exportOnce(store::Database& db, const std::filesystem::path& folder, common::Millis time) {
  auto records = store::readAllBackupRecords(db);
  if (!records) throw std::runtime_error(records.errorMessage());
  const store::EncodedBackup encoded = store::encodeBackup(store::backupDocument(records.value(), time));
  auto written = store::writeNewBackupFile(folder, store::backupFileName(time), encoded.fileText);
  if (!written) throw std::runtime_error(written.errorMessage());
  return encoded.fileText;
}

void BM_BackupExport_50Scripts120Pages(benchmark::State& state) {
  common::LogCapture quiet;
  common::ManualScheduler clock;
  const auto dir = scratch("export");
  try {
    auto db = seededDatabase(clock, dir / "data");
    std::size_t bytes = 0;
    for (auto _ : state) {
      bytes = exportOnce(*db, dir / "downloads", clock.now()).size();
      clock.advance(1);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
  } catch (const std::exception& e) {
    broken(state, e.what());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BackupExport_50Scripts120Pages)->Iterations(bench::rounds(5))->Unit(benchmark::kMillisecond);

void BM_BackupImport_50Scripts120Pages(benchmark::State& state) {
  common::LogCapture quiet;
  common::ManualScheduler clock;
  const auto dir = scratch("import");
  try {
    std::string file;
    {
      auto source = seededDatabase(clock, dir / "source");
      file = exportOnce(*source, dir / "downloads", clock.now());
    }
    auto target = store::Database::open(dir / "target", clock);
    if (!target) throw std::runtime_error(target.errorMessage());
    std::size_t scripts = 0;
    double writeMs = 0, longestStepMs = 0;
    for (auto _ : state) {
      auto parsed = store::readBackup(file);
      if (!parsed) throw std::runtime_error(parsed.errorMessage());
      if (auto prepared = store::prepareBackupRecords(parsed.value(), clock.now()); !prepared) {
        throw std::runtime_error(prepared.errorMessage());
      }
      // The part that runs on the loop: the steps that write the records, each a turn of its own.
      store::BackupImportJob job(*target.value(), std::move(parsed.value()), store::BackupImportMode::Replace);
      writeMs = longestStepMs = 0;
      for (bool finished = false; !finished;) {
        const auto start = std::chrono::steady_clock::now();
        auto step = job.step();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!step) throw std::runtime_error(step.errorMessage());
        finished = step.value();
        writeMs += ms;
        longestStepMs = std::max(longestStepMs, ms);
      }
      scripts = job.result().imported.scripts;
    }
    state.counters["write_ms"] = writeMs;
    state.counters["longest_step_ms"] = longestStepMs;
    if (scripts != 50) throw std::runtime_error("the import did not write every script");
  } catch (const std::exception& e) {
    broken(state, e.what());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BackupImport_50Scripts120Pages)->Iterations(bench::rounds(5))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
