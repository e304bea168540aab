#pragma once
// Where the exports of this process go, given by the host.
//   desktop: Fountain and FDX are written into the downloads under a name that replaces no file;
//            the PDF goes where the host's save dialog says (cancelled: nothing is written), or
//            into the downloads when the host has no dialog;
//   web:     every export is offered to the browser for one download (the file belongs on the
//            writer's machine, which need not be the server's); nothing is written on the server.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace penlore::interchange {
class DownloadOffers;
}

namespace penlore::workspace {

class App;
class AppInitializer;

struct SaveDialogRequest {
  std::string title;          // the dialog's title in the interface's language, as the page gave it
  std::string suggestedName;  // "Pilot.pdf"
  std::string filterName;     // "PDF Document", in the interface's language as the page gave it
  std::string mimeType;       // "application/pdf"
  std::string pattern;        // "*.pdf"
};
// Shows the dialog and answers the chosen file, or nothing when the writer cancelled it. The
// answer comes on the scheduler's thread, exactly once.
using SaveDialog = std::function<void(
    SaveDialogRequest request, std::function<void(std::optional<std::filesystem::path>)> chosen)>;

struct ExportTargets {
  std::shared_ptr<interchange::DownloadOffers> offers;  // set: web mode's downloads
  SaveDialog saveDialog;                                // desktop's PDF save dialog
};

// Registers script.checkImportFile, script.importFile and script.export sending exports to
// `targets` (a second registration replaces the first). Without offers, a process that is not in
// desktop mode keeps its own, which no route serves.
void registerInterchangeCommands(App& app, AppInitializer& initializer, ExportTargets targets);

}  // namespace penlore::workspace
