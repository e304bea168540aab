#pragma once
// PDF export off the interface thread: drawing a long script takes longer than a frame, so the
// export runs on a worker thread, tells its progress and posts its completion back to the
// scheduler. The job works on copies of the document text and the title page as they were when
// it started; what becomes of the drawn bytes (a new file in a folder, the file the writer chose,
// a download) is its delivery, run on the worker too so that writing never blocks the loop.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "common/async.h"
#include "common/scheduler.h"
#include "interchange/pdf_writer.h"
#include "interchange/script_export.h"

namespace penlore::interchange {

// Turns the drawn PDF into the export's result (on the worker thread).
using PdfDelivery = std::function<ExportResult(std::string pdf)>;

class PdfExportJob {
 public:
  // `done` receives the export result on the scheduler's thread: the delivered file on success,
  // the export's error otherwise. `progress`, when given, runs on the scheduler's thread as the
  // pages are drawn, each time the share done grows by at least a hundredth.
  PdfExportJob(common::Scheduler& scheduler, std::string content,
               std::optional<TitlePage> titlePage, PdfDelivery deliver, PdfProgress progress,
               common::Completion<ExportResult> done);
  // Written as a new file (never replacing one) named after `fileName` in `folder` (the downloads
  // when none is given).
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
