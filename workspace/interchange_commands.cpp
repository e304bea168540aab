// The bridge methods of the script toolbar's import and export ("script.checkImportFile",
// "script.importFile", "script.export"). The front end only picks the file and reads its text;
// the name check, the parsing, the hand-over to the editor and the writing of the exported file
// happen here. Every outcome the writer hears of is a "toast" event: catalogue keys under
// scriptToolbar.import and scriptToolbar.export, or the importer's or writer's own message as a
// literal text. A refused or failed request also answers with an error.

#include <nlohmann/json.hpp>

#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "common/log.h"
#include "editor/editor.h"
#include "editor/stored_form.h"
#include "interchange/import_mode.h"
#include "interchange/pdf_export_job.h"
#include "interchange/script_export.h"
#include "interchange/title_page.h"
#include "store/script_store.h"
#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/script_session.h"

namespace penlore::workspace {

namespace {

using namespace params;
using interchange::ExportResult;
using interchange::ImportMode;

constexpr const char* kInvalidFountainKey = "scriptToolbar.import.invalidFileType";
constexpr const char* kInvalidFdxKey = "scriptToolbar.import.invalidFileTypeFDX";
constexpr const char* kImportSuccessKey = "scriptToolbar.import.success";
constexpr const char* kImportErrorKey = "scriptToolbar.import.error";
constexpr const char* kNoContentKey = "scriptToolbar.export.noContent";
constexpr const char* kExportFailedKey = "scriptToolbar.export.failed";
constexpr const char* kPdfFailedKey = "scriptToolbar.export.pdfFailed";
constexpr const char* kExportErrorKey = "scriptToolbar.export.error";
constexpr const char* kExportSuccessKey = "scriptToolbar.export.success";

// A toast's title: a catalogue key, or a message given as it is.
Json keyMessage(const std::string& key) { return Json::array({Json{{"key", key}}}); }
Json textMessage(const std::string& text) { return Json::array({Json{{"text", text}}}); }

void toast(AppInitializer& initializer, const char* type, Json title) {
  initializer.showToast(Json{{"type", type}, {"title", std::move(title)}});
}

// The message of a failure, or the catalogue's text `fallbackKey` when it has none.
Json messageOr(const std::string& message, const char* fallbackKey) {
  return message.empty() ? keyMessage(fallbackKey) : textMessage(message);
}

ImportMode modeParam(const Json& p) {
  auto mode = interchange::importModeFromName(text(p, "mode"));
  if (!mode) throw BadParams("mode must be \"fountain\" or \"fdx\"");
  return *mode;
}

// The refusal of a file whose name does not end in the mode's extension, sent as its toast.
bool refuseWrongType(AppInitializer& initializer, ImportMode mode, const std::string& fileName) {
  if (!interchange::importFileTypeError(mode, fileName)) return false;
  toast(initializer, "error", keyMessage(mode == ImportMode::Fountain ? kInvalidFountainKey : kInvalidFdxKey));
  return true;
}

// Runs a handler, answering bad parameters and anything it throws as the request's error.
template <typename Fn>
void answer(common::Completion<Json>& done, Fn fn) {
  try {
    fn();
  } catch (const BadParams& bad) {
    done(common::Result<Json>::failure(bad.what(), "bad_params"));
  }
}

void importFile(AppInitializer& initializer, const Json& p, common::Completion<Json> done) {
  const ImportMode mode = modeParam(p);
  const std::string fileName = text(p, "fileName");
  const std::string fileText = text(p, "text");
  if (refuseWrongType(initializer, mode, fileName)) {
    return done(common::Result<Json>::failure("Invalid file type", "invalid_file_type"));
  }
  ScriptSession* session = initializer.session();
  if (!session || !session->editor() || !session->scripts().activeScriptId()) {
    toast(initializer, "error", keyMessage(kImportErrorKey));
    return done(common::Result<Json>::failure("No script is open", "no_script"));
  }
  try {
    interchange::ImportResult imported = interchange::importScriptText(mode, fileName, fileText);
    if (!imported.success || imported.content.empty()) {
      toast(initializer, "error", messageOr(imported.error.message, kImportErrorKey));
      return done(common::Result<Json>::failure(
          imported.error.message.empty() ? "Failed to import script" : imported.error.message, "import_failed"));
    }
    // The content to save, and the content the editor loads in place of its document (an edit
    // like any other: saved by the autosave, undone by undo).
    store::ScriptStore& scripts = session->scripts();
    scripts.setEditorContent(imported.content);
    scripts.setImportContent(imported.content);
  } catch (const std::exception& e) {
    common::logError(std::string("Import error: ") + e.what());
    toast(initializer, "error", keyMessage(kImportErrorKey));
    return done(common::Result<Json>::failure(e.what(), "import_failed"));
  }
  toast(initializer, "success", keyMessage(kImportSuccessKey));
  done(Json{{"imported", true}});
}

// What an export writes: the open script's document as it is now, its title and title page.
struct ExportSource {
  std::string content;
  std::string fileName;
  std::optional<interchange::TitlePage> titlePage;
};

std::optional<ExportSource> exportSource(ScriptSession* session) {
  if (!session) return std::nullopt;
  store::ScriptStore& scripts = session->scripts();
  if (!scripts.activeScriptId() || !scripts.editorContent() || scripts.editorContent()->empty()) return std::nullopt;
  ExportSource source;
  // The store's copy trails the editor by the autosave's delay; the editor holds what is shown.
  editor::Editor* editor = session->editor();
  source.content = editor && session->activeScriptId() == *scripts.activeScriptId()
                       ? editor::writeStoredDocument(editor->document())
                       : *scripts.editorContent();
  const Json& script = scripts.activeScript();
  if (script.is_object() && script.contains("title") && script["title"].is_string()) {
    source.fileName = script["title"].get<std::string>();
  }
  if (!scripts.titlePage().is_null()) {
    auto page = interchange::titlePageFromJson(scripts.titlePage().dump());
    if (page) source.titlePage = std::move(page.value());
  }
  return source;
}

Json exported(const ExportResult& result) { return Json{{"fileName", result.path.filename().string()}}; }

// PDF exports in flight, each on a worker thread of its own. Kept by the command table, so they
// are joined before the scheduler their completions are posted to goes away.
struct PdfJobs {
  std::list<std::unique_ptr<interchange::PdfExportJob>> running;
  std::list<interchange::PdfExportJob*> finished;
  void reap() {
    for (auto* job : finished) running.remove_if([job](const auto& held) { return held.get() == job; });
    finished.clear();
  }
};

void exportPdf(AppInitializer& initializer, PdfJobs& jobs, ExportSource source, common::Completion<Json> done) {
  jobs.reap();
  auto slot = std::make_shared<interchange::PdfExportJob*>(nullptr);
  auto finish = [&initializer, &jobs, slot, done](common::Result<ExportResult> result) {
    jobs.finished.push_back(*slot);
    if (result.ok()) return done(exported(result.value()));
    toast(initializer, "error", messageOr(result.error().message, kPdfFailedKey));
    done(common::Result<Json>::failure(result.error().message, "export_failed"));
  };
  const std::string fileName = source.fileName.empty() ? "script" : source.fileName;
  jobs.running.push_back(std::make_unique<interchange::PdfExportJob>(
      initializer.app().scheduler(), std::move(source.content), fileName, std::move(source.titlePage), std::nullopt,
      std::move(finish)));
  *slot = jobs.running.back().get();
}

void exportScript(AppInitializer& initializer, PdfJobs& jobs, const Json& p, common::Completion<Json> done) {
  const std::string kind = text(p, "kind");
  if (kind != "pdf" && kind != "fountain" && kind != "fdx") throw BadParams("kind must be \"pdf\", \"fountain\" or \"fdx\"");
  try {
    std::optional<ExportSource> source = exportSource(initializer.session());
    if (!source) {
      toast(initializer, "error", keyMessage(kNoContentKey));
      return done(common::Result<Json>::failure("No script content to export", "no_content"));
    }
    if (kind == "pdf") return exportPdf(initializer, jobs, std::move(*source), std::move(done));
    const interchange::TitlePage* page = source->titlePage ? &*source->titlePage : nullptr;
    if (kind == "fountain") {
      ExportResult result = interchange::exportFountain(source->content, source->fileName, page);
      if (result.success) return done(exported(result));
      toast(initializer, "error", messageOr(result.error.message, kExportFailedKey));
      return done(common::Result<Json>::failure(result.error.message, "export_failed"));
    }
    ExportResult result = interchange::exportFdx(source->content, source->fileName, page);
    if (!result.success) {
      toast(initializer, "error", keyMessage(kExportErrorKey));
      return done(common::Result<Json>::failure(result.error.message, "export_failed"));
    }
    toast(initializer, "success", keyMessage(kExportSuccessKey));
    done(exported(result));
  } catch (const std::exception& e) {
    common::logError(std::string("Export error: ") + e.what());
    toast(initializer, "error", keyMessage(kExportErrorKey));
    done(common::Result<Json>::failure(e.what(), "export_failed"));
  }
}

}  // namespace

void registerInterchangeCommands(App& app, AppInitializer& initializer) {
  app.registerCommand("script.checkImportFile", "Whether a chosen file's name suits the import mode",
                      [&initializer](const Json& p, common::Completion<Json> done) {
                        answer(done, [&] {
                          const ImportMode mode = modeParam(p);
                          done(Json{{"accepted", !refuseWrongType(initializer, mode, text(p, "fileName"))}});
                        });
                      });
  app.registerCommand("script.importFile", "Replaces the open script's content with a Fountain or FDX file's",
                      [&initializer](const Json& p, common::Completion<Json> done) {
                        answer(done, [&] { importFile(initializer, p, done); });
                      });
  auto jobs = std::make_shared<PdfJobs>();
  app.registerCommand("script.export", "Writes the open script as PDF, Fountain or FDX into the downloads",
                      [&initializer, jobs](const Json& p, common::Completion<Json> done) {
                        answer(done, [&] { exportScript(initializer, *jobs, p, done); });
                      });
}

}  // namespace penlore::workspace
