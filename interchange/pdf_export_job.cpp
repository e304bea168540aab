/*
 * Runs a PDF export on a worker that starts in the constructor and owns its inputs. The outcome is
 * posted to the scheduler, which is held by reference and must outlive the worker.
 */
#include "interchange/pdf_export_job.h"

#include <utility>

namespace penlore::interchange {

PdfExportJob::PdfExportJob(common::Scheduler& scheduler, std::string content, std::string fileName,
                           std::optional<TitlePage> titlePage, std::optional<std::filesystem::path> folder,
                           common::Completion<ExportResult> done)
    : worker_([&scheduler, content = std::move(content), fileName = std::move(fileName),
               titlePage = std::move(titlePage), folder = std::move(folder), done = std::move(done)]() mutable {
        ExportResult result = exportPdf(content, fileName, titlePage ? &*titlePage : nullptr, folder);
        scheduler.post([result = std::move(result), done = std::move(done)]() mutable {
          // A failed export reaches done as a bare error, without the rest of the result.
          if (result.success)
            done(common::Result<ExportResult>(std::move(result)));
          else
            done(common::Result<ExportResult>(result.error));
        });
      }) {}

PdfExportJob::~PdfExportJob() { wait(); }

// Repeated calls are harmless, as a joined worker is no longer joinable.
void PdfExportJob::wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace penlore::interchange
