// The bridge methods of the settings' Backup tab: "backup.status" (what the database holds, the
// last backup time and whether the reminder is due), "backup.export", "backup.checkFile" (whether
// a chosen file's name is a backup's), "backup.import" and "backup.reloadWorkspace" (the reload
// toast's action after an import). Export and import run in steps: the
// database is read and written on the loop, in batches for the reading, and the encoding,
// compression, decompression and parsing run on a worker thread, so a large backup never holds
// the window. Each step is reported as a "backup.progress" event
// ({operation, phase, done, total}); each outcome the writer hears of is a toast (catalogue keys
// under toasts.backup, or the error's own text), and the request answers with the result.

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "common/key_value_store.h"
#include "common/log.h"
#include "common/paths.h"
#include "interchange/download_offers.h"
#include "store/backup_format.h"
#include "store/backup_service.h"
#include "store/database.h"
#include "store/database_provider.h"
#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/worker_threads.h"
#include "workspace/workspace_reload.h"

namespace penlore::workspace {

namespace {

using namespace params;
using common::Result;

// Names the component in each log line these commands write.
constexpr const char* kComponent = "Backup Service";
constexpr const char* kProgressEvent = "backup.progress";
// Records read per turn of the loop while an export reads the database.
constexpr std::size_t kReadBatch = 16;

// Shadows nothing in use here and spares the handlers from repeating the component name with each
// message.
void log(common::LogLevel level, const std::string& message) { common::logComponent(level, kComponent, message); }

// A toast's text is a list of parts, and this is the kind that names a catalogue entry:
// key("projects") gives {"key": "toasts.backup.projects"}. Words that need translating go through
// here.
Json key(const std::string& path) { return Json{{"key", "toasts.backup." + path}}; }
// The other kind of part carries its text as it is, for numbers, file names, separators and error
// messages. The parts add no spacing of their own here, so callers put the blanks inside the
// literals.
Json literal(const std::string& text) { return Json{{"text", text}}; }

// A null description is left out of the content altogether instead of being sent as a null field.
void toast(AppInitializer& initializer, const char* type, Json title, Json description = nullptr) {
  Json content = {{"type", type}, {"title", std::move(title)}};
  if (!description.is_null()) content["description"] = std::move(description);
  initializer.showToast(std::move(content));
}

// The error's text, or the catalogue's "Unknown error occurred" when it has none.
Json errorText(const std::string& message) {
  return Json::array({message.empty() ? key("unknownError") : literal(message)});
}

// Counts 1024 bytes to the kilobyte and keeps two decimals, so 1536 bytes become "1.50".
std::string kilobytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(bytes) / 1024.0);
  return text;
}

// The share in percent, rounded to one decimal by adding a half and cutting off: 2 of 3 is 66.67,
// times 10 plus 0.5 is 667.17, cut to 667, which gives 66.7. An empty whole gives 0 instead of a
// division by zero.
double percentOf(std::size_t part, std::size_t whole) {
  if (whole == 0) return 0;
  const double percent = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  return static_cast<double>(static_cast<long long>(percent * 10 + 0.5)) / 10;
}

// The work in flight, shared by the methods; its worker threads are joined when the command
// table goes, before the scheduler their results are posted to.
struct BackupJobs {
  // One flag for both export and import, so neither can start during the other. It is read and
  // written on the loop only, which is why it needs no lock; the worker threads never touch it.
  bool running = false;
  WorkerThreads workers;
};

// What one export carries from step to step. Each posted closure holds the shared pointer, so the
// run lives until its last step has finished.
struct ExportRun {
  AppInitializer& initializer;
  // Weak, so that a posted step or a worker's closure does not keep the jobs, and the threads
  // joined with them, alive after the command table is gone. Each step locks it first and ends
  // quietly, without answering, when that fails.
  std::weak_ptr<BackupJobs> jobs;
  common::Completion<Json> done;
  // Web mode: the file is offered to the browser for one download and never written here.
  std::shared_ptr<interchange::DownloadOffers> offers;
  store::Database* database = nullptr;
  // Taken once at the start and used for the document, the file name and the stored last backup
  // time, so the three agree.
  common::Millis time = 0;
  store::BackupReadPlan plan;
  std::size_t position = 0;
  store::BackupRecords records;
};

// Emits on the app, so it is called from the loop and not from a worker thread.
void progress(AppInitializer& initializer, const char* operation, const char* phase, std::size_t done,
              std::size_t total) {
  initializer.app().emit(kProgressEvent,
                         Json{{"operation", operation}, {"phase", phase}, {"done", done}, {"total", total}});
}

// The common end of a failed export: log, toast, a "failed" progress event and the answer. It
// leaves `running` alone, so a caller that has raised the flag must lower it first. An empty
// message is shown through the catalogue but answered as "Unknown error".
void finishExportFailure(const std::shared_ptr<ExportRun>& run, const std::string& message) {
  log(common::LogLevel::Error, "Export failed: " + message);
  toast(run->initializer, "error", Json::array({key("backupExportFailed")}), errorText(message));
  progress(run->initializer, "export", "failed", 0, 0);
  run->done(Result<Json>::failure(message.empty() ? "Unknown error" : message, "export_failed"));
}

// The worker's result, handed over to the loop in one piece. `written` starts as a failure, so
// only an explicit success counts as one.
struct Encoded {
  store::EncodedBackup backup;
  std::string fileName;  // web mode: the name the browser saves the offered file under
  Result<std::filesystem::path> written = Result<std::filesystem::path>::failure("Unknown error");
};

// Back on the loop after the worker. The flag is lowered before either outcome is reported, so a
// new backup can start whether this one succeeded or not.
void exportWritten(const std::shared_ptr<ExportRun>& run, const std::shared_ptr<Encoded>& encoded) {
  auto jobs = run->jobs.lock();
  if (!jobs) return;
  jobs->running = false;
  const store::EncodedBackup& backup = encoded->backup;
  log(common::LogLevel::Info, "Compressed: " + kilobytes(backup.plainBytes) + " KB \u2192 " +
                                  kilobytes(backup.compressedBytes) + " KB (" +
                                  [&] {
                                    char text[16];
                                    std::snprintf(text, sizeof text, "%.1f", percentOf(backup.compressedBytes, backup.plainBytes));
                                    return std::string(text);
                                  }() +
                                  "%)");
  // In web mode `written` holds only the file name as a path, so this one test covers both modes,
  // including an exception caught on the worker.
  if (!encoded->written.ok()) return finishExportFailure(run, encoded->written.error().message);
  const std::string fileName =
      run->offers ? encoded->fileName : encoded->written.value().filename().string();
  std::string download;
  if (run->offers) {
    // Moves only the file's text out of the result; the byte counts and the metadata are still
    // read below through `backup`.
    download = run->offers->offer({fileName, "application/octet-stream", std::move(encoded->backup.fileText)});
  }
  log(common::LogLevel::Info, "Backup exported successfully: " + fileName);
  // By now the file is written or offered, so failing to store the time is merely logged and the
  // export still counts as a success.
  if (auto stored = run->initializer.keyValues().set(store::kLastBackupKey, std::to_string(run->time)); !stored) {
    log(common::LogLevel::Warning, "Could not store the last backup time: " + stored.error().message);
  }
  Json metadata = Json::object();
  for (const auto& [name, count] : backup.metadata) metadata[name] = count;
  // The name is looked up before at(), which throws for a missing one; a missing count is shown as
  // 0.
  const std::size_t projects = backup.metadata.count("totalProjects") ? backup.metadata.at("totalProjects") : 0;
  const std::size_t scripts = backup.metadata.count("totalScripts") ? backup.metadata.at("totalScripts") : 0;
  // Catalogue parts and literals alternate to form one sentence. With 2 projects and 5 scripts the
  // literals are " 2 " and ", 5 ", followed by a blank and the file name.
  toast(run->initializer, "success", Json::array({key("backupExported")}),
        Json::array({key("savedToDownloads"), literal(" " + std::to_string(projects) + " "), key("projects"),
                     literal(", " + std::to_string(scripts) + " "), key("scripts"), literal(" "),
                     key("toDownloadsFolderAs"), literal(" " + fileName)}));
  progress(run->initializer, "export", "done", run->plan.total, run->plan.total);
  // `path` is empty in web mode, because no file exists on this machine. `reminderDue` is simply
  // false, since a backup has just been made.
  Json answer{{"fileName", fileName},
                 {"path", run->offers ? std::string() : encoded->written.value().string()},
                 {"metadata", std::move(metadata)},
                 {"compressionRatio", percentOf(backup.compressedBytes, backup.plainBytes)},
                 {"lastBackupAt", run->time},
                 {"reminderDue", false}};
  if (run->offers) answer["download"] = download;
  run->done(std::move(answer));
}

// Builds, compresses and writes the file on a worker thread.
void encodeAndWrite(const std::shared_ptr<ExportRun>& run) {
  // `running` stays raised from the reading through the encoding, until exportWritten lowers it.
  auto jobs = run->jobs.lock();
  if (!jobs) return;
  progress(run->initializer, "export", "compressing", run->plan.total, run->plan.total);
  common::Scheduler& scheduler = run->initializer.app().scheduler();
  // Moved out of the run so that the worker has the records to itself and can drop them as soon as
  // they are encoded.
  auto records = std::make_shared<store::BackupRecords>(std::move(run->records));
  const bool offered = run->offers != nullptr;
  // The time, the folder and the mode are captured as values while still on the loop, so the
  // worker has no need of the initializer. The scheduler is captured by reference and must outlive
  // the worker, which the joining of the threads provides for.
  jobs->workers.run([run, records, &scheduler, offered, time = run->time, folder = common::downloadDirectory()] {
    auto encoded = std::make_shared<Encoded>();
    try {
      encoded->backup = store::encodeBackup(store::backupDocument(*records, time));
      records->clear();
      if (offered) {
        // Kept for the browser's download (offered on the loop, where the offers live).
        encoded->fileName = store::backupFileName(time);
        // Marks success for the common check in exportWritten; nothing has been written under this
        // path.
        encoded->written = std::filesystem::path(encoded->fileName);
      } else {
        encoded->written = store::writeNewBackupFile(folder, store::backupFileName(time), encoded->backup.fileText);
        encoded->backup.fileText.clear();
      }
    } catch (const std::exception& e) {
      encoded->written = Result<std::filesystem::path>::failure(e.what());
    }
    scheduler.post([run, encoded] { exportWritten(run, encoded); });
  });
}

// Reads the next batch of records, then gives the loop back until the next one.
void readStep(const std::shared_ptr<ExportRun>& run) {
  // Also the guard for a step that was posted before the command table went away.
  auto jobs = run->jobs.lock();
  if (!jobs) return;
  // Appends to the run's records and moves its position on. With 40 records and full batches the
  // position goes 16, 32, 40, and the third turn passes to the encoding. An empty database has a
  // total of 0, so its first turn already does.
  common::Status read = store::readBackupBatch(*run->database, run->plan, run->position, kReadBatch, run->records);
  if (!read) {
    jobs->running = false;
    return finishExportFailure(run, read.error().message);
  }
  progress(run->initializer, "export", "reading", run->position, run->plan.total);
  if (run->position >= run->plan.total) return encodeAndWrite(run);
  // Posted instead of called, so other work on the loop gets its turn between batches and the
  // stack does not grow.
  run->initializer.app().scheduler().post([run] { readStep(run); });
}

// The session is tested first, so a command that comes before the workspace is open gets a plain
// error instead of reaching for the database.
Result<store::Database*> openDatabase(AppInitializer& initializer) {
  if (!initializer.session()) return Result<store::Database*>::failure("The database is not open");
  return initializer.database().get();
}

void exportBackup(AppInitializer& initializer, const std::shared_ptr<BackupJobs>& jobs,
                  std::shared_ptr<interchange::DownloadOffers> offers, common::Completion<Json>& done) {
  // The run takes over the completion at once, so each exit below, the refusal included, answers
  // through run->done.
  auto run = std::make_shared<ExportRun>(ExportRun{initializer, jobs, std::move(done), std::move(offers)});
  // The test and the raising of the flag happen in one turn of the loop, so two requests cannot
  // both pass. A busy refusal shows no toast and does not disturb the progress of the work in
  // flight.
  if (jobs->running) return run->done(Result<Json>::failure("A backup is already running", "busy"));
  log(common::LogLevel::Info, "Starting backup export...");
  auto database = openDatabase(initializer);
  if (!database) return finishExportFailure(run, database.error().message);
  auto plan = store::planBackupRead(*database.value());
  if (!plan) return finishExportFailure(run, plan.error().message);
  run->database = database.value();
  run->plan = std::move(plan.value());
  run->time = initializer.app().scheduler().now();
  // Raised only after the database and the plan are there, so the failures above have nothing to
  // undo.
  jobs->running = true;
  readStep(run);
}

// Compares the end of the name with the extension, minding upper and lower case. The length is
// tested first because the subtraction would wrap round for a shorter name. Only the name is
// judged here; the content is checked by the import.
bool isBackupFileName(const std::string& name) {
  const std::string extension = store::kBackupFileExtension;
  return name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

// Used by both "backup.checkFile" and "backup.import", so a wrong file gives the same toast either
// way.
void refuseFileType(AppInitializer& initializer) {
  toast(initializer, "error", Json::array({key("invalidFileType")}), Json::array({key("pleaseSelectFile")}));
}

// The import's counterpart of finishExportFailure, with the same demand that the caller has
// already lowered `running`. It takes the completion by reference, because it is called both with
// a run and before one exists.
void finishImportFailure(AppInitializer& initializer, common::Completion<Json>& done, const std::string& message) {
  log(common::LogLevel::Error, "Import failed: " + message);
  toast(initializer, "error", Json::array({key("importFailed")}), errorText(message));
  progress(initializer, "import", "failed", 0, 0);
  done(Result<Json>::failure(message.empty() ? "Unknown error" : message, "import_failed"));
}

// Throws when the database is closed or cannot be counted. The "backup.status" handler turns that
// into a failed answer, while importSucceeded catches it itself.
Json status(AppInitializer& initializer) {
  auto database = openDatabase(initializer);
  // Carries the error of a failed opening over into the statistics' result, so one check below
  // handles both.
  auto statistics = database ? store::backupStatistics(*database.value()) : Result<Json>(database.error());
  if (!statistics) {
    log(common::LogLevel::Error, "Failed to load backup statistics: " + statistics.error().message);
    throw std::runtime_error(statistics.error().message);
  }
  // Without a usable stored time `last` is empty: the answer then has a null `lastBackupAt`, and
  // backupReminderDue decides on the empty value.
  auto last = store::parseLastBackupTime(initializer.keyValues().get(store::kLastBackupKey));
  return Json{{"statistics", std::move(statistics.value())},
              {"lastBackupAt", last ? Json(*last) : Json(nullptr)},
              {"reminderDue", store::backupReminderDue(last, initializer.app().scheduler().now())}};
}

// Called once the job has reported that it is finished, with `running` already lowered. It shows
// two toasts, the result and the offer to reload, and then answers.
void importSucceeded(AppInitializer& initializer, const store::BackupImportJob& job, common::Completion<Json>& done) {
  Json imported = store::importCountsJson(job.result().imported, true);
  Json skipped = store::importCountsJson(job.result().skipped, false);
  log(common::LogLevel::Info, "Import completed: " + Json{{"imported", imported}, {"skipped", skipped}}.dump());
  toast(initializer, "success", Json::array({key("backupImported")}),
        Json::array({key("imported"), literal(" " + std::to_string(job.result().imported.projects) + " "),
                     key("projects"), literal(", " + std::to_string(job.result().imported.scripts) + " "),
                     key("scripts")}));
  // Its "Reload" reads the workspace again from the database ("backup.reloadWorkspace").
  Json reload = {{"type", "info"},
                 {"title", Json::array({key("reloadRecommended")})},
                 {"description", Json::array({key("reloadPageSeeChanges")})},
                 {"action", {{"id", "reloadWorkspace"}, {"label", Json::array({key("reload")})}}}};
  initializer.showToast(std::move(reload));
  progress(initializer, "import", "done", job.total(), job.total());
  Json answer = {{"imported", std::move(imported)}, {"skipped", std::move(skipped)}};
  // What the tab shows next: the statistics after the import.
  try {
    answer["status"] = status(initializer);
  } catch (const std::exception&) {
    // The records are already imported, so statistics that cannot be read must not turn the answer
    // into a failure; the tab gets a null status instead.
    answer["status"] = nullptr;
  }
  done(std::move(answer));
}

// What one import carries through its writing steps. The reading and parsing come before it, so it
// exists only once there are records to write.
struct ImportRun {
  AppInitializer& initializer;
  std::weak_ptr<BackupJobs> jobs;
  common::Completion<Json> done;
  std::unique_ptr<store::BackupImportJob> job;
};

// Writes the next step of records, then gives the loop back until the next one.
void writeStep(const std::shared_ptr<ImportRun>& run) {
  auto jobs = run->jobs.lock();
  if (!jobs) return;
  auto finished = run->job->step();
  // Lowered on failure and at the end, before either is reported, but not between steps. The order
  // of the test matters, since the value may be read only from a successful result.
  if (!finished || finished.value()) jobs->running = false;
  if (!finished) return finishImportFailure(run->initializer, run->done, finished.error().message);
  if (finished.value()) return importSucceeded(run->initializer, *run->job, run->done);
  progress(run->initializer, "import", "writing", run->job->written(), run->job->total());
  run->initializer.app().scheduler().post([run] { writeStep(run); });
}

// Second half of the import, on the loop after the parsing. The database is asked for only now, so
// the writing uses the one that is open at this point and not one noted before the worker ran.
void writeImported(AppInitializer& initializer, const std::shared_ptr<BackupJobs>& jobs, store::BackupImportMode mode,
                   store::ParsedBackup parsed, common::Completion<Json> done) {
  auto database = openDatabase(initializer);
  if (!database) return finishImportFailure(initializer, done, database.error().message);
  auto run = std::make_shared<ImportRun>(ImportRun{initializer, jobs, std::move(done), nullptr});
  run->job = std::make_unique<store::BackupImportJob>(*database.value(), std::move(parsed), mode);
  progress(initializer, "import", "writing", 0, run->job->total());
  // The caller lowered the flag in this same turn of the loop, so no other request can slip in
  // before it is raised again.
  jobs->running = true;
  writeStep(run);
}

// First half of the import: checks the parameters, refuses a wrong file or a second job, and sends
// the parsing to a worker. The database is not touched here.
void importBackup(AppInitializer& initializer, const std::shared_ptr<BackupJobs>& jobs, const Json& p,
                  common::Completion<Json>& done) {
  const std::string modeName = p.contains("mode") ? text(p, "mode") : "merge";
  auto mode = store::backupImportModeFromName(modeName);
  // The parameter checks throw before `done` is moved into the worker's closure, so `answer` can
  // still use it to report bad_params.
  if (!mode) throw BadParams("mode must be \"merge\" or \"replace\"");
  const std::string fileName = text(p, "fileName");
  // The worker needs its own copy of the text, because `p` belongs to the request and may be gone
  // by the time the thread reads it.
  auto fileText = std::make_shared<std::string>(text(p, "text"));
  if (!isBackupFileName(fileName)) {
    refuseFileType(initializer);
    return done(Result<Json>::failure("Invalid file type", "invalid_file_type"));
  }
  if (jobs->running) return done(Result<Json>::failure("A backup is already running", "busy"));
  log(common::LogLevel::Info, "Starting backup import (mode: " + modeName + ")...");
  jobs->running = true;
  // The total is unknown until the file has been parsed, hence 0 of 0.
  progress(initializer, "import", "reading", 0, 0);
  common::Scheduler& scheduler = initializer.app().scheduler();
  std::weak_ptr<BackupJobs> weak = jobs;
  const common::Millis now = scheduler.now();
  jobs->workers.run([&initializer, &scheduler, weak, fileText, now, mode = *mode, done = std::move(done)]() mutable {
    // Reading, decompressing, parsing and checking every record: all of it before anything is
    // written, so a refused file changes nothing.
    auto parsed = std::make_shared<Result<store::ParsedBackup>>(store::readBackup(*fileText));
    // Frees the file's text before the records are prepared, so the two are not held in memory
    // together for longer than needed.
    fileText.reset();
    if (parsed->ok()) {
      if (auto prepared = store::prepareBackupRecords(parsed->value(), now); !prepared) {
        *parsed = Result<store::ParsedBackup>(prepared.error());
      }
    }
    // The outcome goes back to the loop, where the database, the toasts and `running` belong. The
    // closure is mutable so that the completion can be moved on.
    scheduler.post([&initializer, weak, parsed, mode, done = std::move(done)]() mutable {
      auto jobs = weak.lock();
      if (!jobs) return;
      // Lowered for both outcomes; writeImported raises it again if the database is open.
      jobs->running = false;
      if (!parsed->ok()) return finishImportFailure(initializer, done, parsed->error().message);
      writeImported(initializer, jobs, mode, std::move(parsed->value()), std::move(done));
    });
  });
}

// Turns exceptions from a handler into answers: bad parameters get the code "bad_params", others
// only their message. It covers just the synchronous part of a handler; steps posted later or run
// on a worker report their failures themselves.
template <typename Fn>
void answer(common::Completion<Json>& done, Fn fn) {
  try {
    fn();
  } catch (const BadParams& bad) {
    done(Result<Json>::failure(bad.what(), "bad_params"));
  } catch (const std::exception& e) {
    done(Result<Json>::failure(e.what()));
  }
}

}  // namespace

// The handlers own the shared jobs, while the runs hold them weakly, so the jobs go when the
// handlers do. A null `offers` means the export is written to the downloads folder; otherwise it
// is offered to the browser. The initializer is held by reference and must outlive the commands.
void registerBackupCommands(App& app, AppInitializer& initializer,
                            std::shared_ptr<interchange::DownloadOffers> offers) {
  auto jobs = std::make_shared<BackupJobs>();
  app.registerCommand("backup.status", "The database's record counts, the last backup time and whether a backup is due",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        answer(done, [&] { done(status(initializer)); });
                      });
  app.registerCommand("backup.export", "Writes the whole local database to a new backup file in the downloads",
                      [&initializer, jobs, offers](const Json&, common::Completion<Json> done) {
                        answer(done, [&] { exportBackup(initializer, jobs, offers, done); });
                      });
  app.registerCommand("backup.checkFile", "Whether a chosen file's name is a backup file's",
                      [&initializer](const Json& p, common::Completion<Json> done) {
                        answer(done, [&] {
                          const bool accepted = isBackupFileName(text(p, "fileName"));
                          if (!accepted) refuseFileType(initializer);
                          // A refused name is still a successful answer with `accepted` false,
                          // unlike in the import, where it is an error.
                          done(Json{{"accepted", accepted}});
                        });
                      });
  app.registerCommand("backup.import", "Merges a backup file's records into the database, or replaces them with it",
                      [&initializer, jobs](const Json& p, common::Completion<Json> done) {
                        answer(done, [&] { importBackup(initializer, jobs, p, done); });
                      });
  app.registerCommand("backup.reloadWorkspace",
                      "Reloads the workspace from the database as at start-up (the reload toast after an import)",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        // The answer is sent from the callback given to reloadWorkspace, not when
                        // this handler returns.
                        answer(done, [&] { reloadWorkspace(initializer, [done] { done(Json(nullptr)); }); });
                      });
}

}  // namespace penlore::workspace
