#pragma once
// PDF export off the interface thread: drawing a long script takes longer than a frame, so the
// export runs on a worker thread and its completion is posted back to the scheduler. The job
// works on copies of the document text and the title page as they were when it started.

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/async.h"
#include "common/scheduler.h"
#include "interchange/script_export.h"

namespace penlore::interchange {

class PdfExportJob {
 public:
  // `done` receives the export result on the scheduler's thread: the written file on success,
  // the export's error otherwise.
  PdfExportJob(common::Scheduler& scheduler, std::string content, std::string fileName,
               std::optional<TitlePage> titlePage, std::optional<std::filesystem::path> folder,
               common::Completion<ExportResult> done);
  PdfExportJob(const PdfExportJob&) = delete;
  PdfExportJob& operator=(const PdfExportJob&) = delete;
  // Waits for the worker; a completion it posted still runs on the scheduler.
  ~PdfExportJob();

  // Blocks until the worker has finished and posted its completion.
  void wait();

 private:
  std::thread worker_;
};

}  // namespace penlore::interchange
