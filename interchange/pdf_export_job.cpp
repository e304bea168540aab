/*
 * Renders a PDF and delivers it on a worker, while progress and the final result are posted to the
 * scheduler. The worker owns its copies of the content, title page and callbacks but holds the
 * scheduler by reference, so the scheduler must outlive the job. Destroying the job blocks until
 * the worker has finished; it does not cancel the export.
 */
#include "interchange/pdf_export_job.h"

#include <utility>

#include "common/log.h"

namespace penlore::interchange {

PdfExportJob::PdfExportJob(common::Scheduler& scheduler, std::string content,
                           std::optional<TitlePage> titlePage, PdfDelivery deliver,
                           PdfProgress progress, common::Completion<ExportResult> done)
    : worker_([&scheduler, content = std::move(content), titlePage = std::move(titlePage),
               deliver = std::move(deliver), progress = std::move(progress),
               done = std::move(done)]() mutable {
        // Starts at -1 so that the first report is posted even at 0 percent.
        int lastPercent = -1;
        PdfProgress tell;
        if (progress) {
          // Posts only when the whole percentage changes: of 300 pages, page 1 posts 0, page 2 is
          // skipped and page 3 posts 1. The function refers to the worker's local variables, so it
          // must not be kept beyond this run.
          tell = [&](int pages, int total) {
            const int percent = total > 0 ? pages * 100 / total : 100;
            if (percent == lastPercent) return;
            lastPercent = percent;
            scheduler.post([progress, pages, total] { progress(pages, total); });
          };
        }
        auto pdf = pdfOfContent(content, titlePage ? &*titlePage : nullptr, tell);
        ExportResult result;
        if (pdf) {
          // Delivery runs on the worker, so the callback must not depend on the scheduler's
          // thread.
          result = deliver(std::move(pdf).value());
        } else {
          result.error = pdf.error();
        }
        if (result.success)
          common::logInfo("[ScriptExport] Successfully exported PDF file: " +
                          result.path.filename().string());
        else
          common::logError("[ScriptExport] Error exporting PDF file: " + result.error.message);
        scheduler.post([result = std::move(result), done = std::move(done)]() mutable {
          if (result.success)
            done(common::Result<ExportResult>(std::move(result)));
          else
            done(common::Result<ExportResult>(result.error));
        });
      }) {}

PdfExportJob::PdfExportJob(common::Scheduler& scheduler, std::string content, std::string fileName,
                           std::optional<TitlePage> titlePage,
                           std::optional<std::filesystem::path> folder,
                           common::Completion<ExportResult> done)
    : PdfExportJob(
          scheduler, std::move(content), std::move(titlePage),
          [fileName = std::move(fileName), folder = std::move(folder)](std::string pdf) {
            return saveExport(folder, fileName, ".pdf", pdf);
          },
          {}, std::move(done)) {}

PdfExportJob::~PdfExportJob() {
  wait();
}

// Can be called repeatedly, since a joined worker is no longer joinable. The completion has been
// posted by the time this returns, but it may not have run yet.
void PdfExportJob::wait() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace penlore::interchange
