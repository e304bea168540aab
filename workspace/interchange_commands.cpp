// The bridge methods of the script toolbar's import and export ("script.checkImportFile",
// "script.importFile", "script.export"). The front end only picks the file and reads its bytes
// (sent base64-encoded, so that what is not UTF-8 text is seen as such); the name, size and text
// checks, the parsing, the hand-over to the editor and the delivery of the exported file (see
// export_targets.h) happen here. Every outcome the writer hears of is a "toast" event: catalogue
// keys under scriptToolbar.import, scriptToolbar.importRefusal and scriptToolbar.export, or the
// importer's or writer's own message as a literal text. A refused or failed request also answers
// with an error. A PDF being drawn tells its progress as "export.progress" events.

#include <nlohmann/json.hpp>

#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "common/log.h"
#include "editor/editor.h"
#include "editor/stored_form.h"
#include "interchange/download_offers.h"
#include "interchange/export_saver.h"
#include "interchange/fdx_writer.h"
#include "interchange/fountain_writer.h"
#include "interchange/import_check.h"
#include "interchange/import_mode.h"
#include "interchange/interchange_messages.h"
#include "interchange/pdf_export_job.h"
#include "interchange/script_export.h"
#include "interchange/title_page.h"
#include "store/script_store.h"
#include "workspace/app.h"
#include "workspace/command_params.h"
#include "workspace/commands.h"
#include "workspace/export_targets.h"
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

// The message of a failure (its catalogue text where it has one), or the catalogue's text
// `fallbackKey` when it has none.
Json messageOr(const std::string& message, const char* fallbackKey) {
  if (message.empty()) return keyMessage(fallbackKey);
  if (auto known = interchange::catalogueMessageOf(message)) {
    Json segment{{"key", known->key}};
    if (!known->values.empty()) segment["values"] = known->values;
    return Json::array({segment});
  }
  return textMessage(message);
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

Json refusalMessage(const interchange::ImportRefusal& refusal) {
  Json segment{{"key", refusal.key}};
  if (refusal.sizeMegabytes >= 0) {
    segment["values"] = Json{{"size", refusal.sizeMegabytes}, {"limit", refusal.limitMegabytes}};
  }
  return Json::array({segment});
}

// A file refused for its size or its bytes, sent as its toast; the script is not touched.
void refuseImport(AppInitializer& initializer, const interchange::ImportRefusal& refusal, common::Completion<Json>& done) {
  common::logError("[ScriptImport] Refused the file: " + refusal.message);
  toast(initializer, "error", refusalMessage(refusal));
  common::Error error{refusal.message, "import_refused", refusal.key};
  done(common::Result<Json>(error));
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
  if (refuseWrongType(initializer, mode, fileName)) {
    return done(common::Result<Json>::failure("Invalid file type", "invalid_file_type"));
  }
  std::optional<std::string> bytes = interchange::decodeBase64(text(p, "bytes"));
  if (!bytes) throw BadParams("bytes must be base64");
  ScriptSession* session = initializer.session();
  if (!session || !session->editor() || !session->scripts().activeScriptId()) {
    toast(initializer, "error", keyMessage(kImportErrorKey));
    return done(common::Result<Json>::failure("No script is open", "no_script"));
  }
  if (auto refusal = interchange::refuseImportBytes(*bytes)) return refuseImport(initializer, *refusal, done);
  try {
    interchange::ImportResult imported = interchange::importScriptText(mode, fileName, *bytes);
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

// One export's format: its extension, the type it is served as, and its fallback failure texts.
struct ExportKind {
  std::string name;  // "pdf", "fountain", "fdx"
  const char* extension;
  const char* contentType;
};

std::optional<ExportKind> exportKindOf(const std::string& name) {
  if (name == "pdf") return ExportKind{name, ".pdf", "application/pdf"};
  if (name == "fountain") return ExportKind{name, ".fountain", "text/plain; charset=utf-8"};
  if (name == "fdx") return ExportKind{name, ".fdx", "application/xml"};
  return std::nullopt;
}

// Where the finished bytes of one export go, as the targets say.
struct Delivery {
  std::shared_ptr<interchange::DownloadOffers> offers;  // web mode
  std::optional<std::filesystem::path> chosenFile;      // the desktop's save dialog answered
};

// Runs on the interface thread for Fountain and FDX, on the PDF's worker for the PDF; an offer is
// made on the interface thread (after the worker), since the offers live there.
ExportResult deliverFile(const Delivery& delivery, const ExportKind& kind, const std::string& fileName,
                         std::string bytes) {
  if (delivery.chosenFile) return interchange::saveExportAs(*delivery.chosenFile, bytes);
  if (delivery.offers) {
    ExportResult held;
    held.success = true;
    held.path = interchange::exportFileName(fileName, kind.extension);
    held.bytes = std::move(bytes);
    return held;
  }
  return interchange::saveExport(std::nullopt, fileName, kind.extension, bytes);
}

// The answer of a delivered export: the file's name, and in web mode the path to fetch it from.
Json exported(const Delivery& delivery, const ExportKind& kind, ExportResult result) {
  Json answer{{"fileName", result.path.filename().string()}, {"saved", result.saved || delivery.offers != nullptr}};
  if (delivery.offers) {
    answer["download"] = delivery.offers->offer(
        {result.path.filename().string(), kind.contentType, std::move(result.bytes)});
  }
  return answer;
}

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

struct InterchangeState {
  ExportTargets targets;
  PdfJobs jobs;
};

void exportPdf(AppInitializer& initializer, InterchangeState& state, ExportSource source, Delivery delivery,
               common::Completion<Json> done) {
  PdfJobs& jobs = state.jobs;
  jobs.reap();
  const ExportKind kind = *exportKindOf("pdf");
  auto slot = std::make_shared<interchange::PdfExportJob*>(nullptr);
  auto finish = [&initializer, &jobs, slot, delivery, kind, done](common::Result<ExportResult> result) {
    jobs.finished.push_back(*slot);
    initializer.app().emit("export.progress", Json{{"kind", "pdf"}, {"finished", true}});
    if (result.ok()) return done(exported(delivery, kind, std::move(result).value()));
    toast(initializer, "error", messageOr(result.error().message, kPdfFailedKey));
    done(common::Result<Json>::failure(result.error().message, "export_failed"));
  };
  const std::string fileName = source.fileName.empty() ? "script" : source.fileName;
  App& app = initializer.app();
  auto progress = [&app](int pages, int total) {
    app.emit("export.progress", Json{{"kind", "pdf"}, {"pages", pages}, {"total", total}, {"finished", false}});
  };
  jobs.running.push_back(std::make_unique<interchange::PdfExportJob>(
      app.scheduler(), std::move(source.content), std::move(source.titlePage),
      [delivery, kind, fileName](std::string pdf) { return deliverFile(delivery, kind, fileName, std::move(pdf)); },
      std::move(progress), std::move(finish)));
  *slot = jobs.running.back().get();
}

void exportScript(AppInitializer& initializer, const std::shared_ptr<InterchangeState>& shared, const Json& p,
                  common::Completion<Json> done) {
  InterchangeState& state = *shared;
  const std::optional<ExportKind> kind = exportKindOf(text(p, "kind"));
  if (!kind) throw BadParams("kind must be \"pdf\", \"fountain\" or \"fdx\"");
  try {
    std::optional<ExportSource> source = exportSource(initializer.session());
    if (!source) {
      toast(initializer, "error", keyMessage(kNoContentKey));
      return done(common::Result<Json>::failure("No script content to export", "no_content"));
    }
    Delivery delivery{state.targets.offers, std::nullopt};
    if (kind->name == "pdf") {
      if (delivery.offers || !state.targets.saveDialog) {
        return exportPdf(initializer, state, std::move(*source), std::move(delivery), std::move(done));
      }
      // The desktop asks where to save first; the drawing starts once the writer has chosen.
      const std::string suggested = interchange::exportFileName(source->fileName, kind->extension);
      auto held = std::make_shared<ExportSource>(std::move(*source));
      state.targets.saveDialog(
          {textOrNone(p, "dialogTitle").value_or(""), suggested, textOrNone(p, "fileTypeName").value_or("PDF Document"),
           "application/pdf", "*.pdf"},
          [&initializer, shared, held, suggested, done](std::optional<std::filesystem::path> chosen) {
            if (!chosen) {
              common::logInfo("[ScriptExport] PDF export cancelled");
              return done(Json{{"fileName", suggested}, {"saved", false}});
            }
            exportPdf(initializer, *shared, std::move(*held), Delivery{nullptr, std::move(chosen)}, done);
          });
      return;
    }
    const interchange::TitlePage* page = source->titlePage ? &*source->titlePage : nullptr;
    auto text = kind->name == "fountain" ? interchange::fountainTextOfContent(source->content, page)
                                         : interchange::fdxTextOfContent(source->content, page);
    ExportResult result;
    if (text) {
      result = deliverFile(delivery, *kind, source->fileName, std::move(text).value());
    } else {
      result.error = text.error();
    }
    if (kind->name == "fountain") {
      if (result.success) {
        common::logInfo("[ScriptExport] Successfully exported Fountain file: " + source->fileName);
        return done(exported(delivery, *kind, std::move(result)));
      }
      common::logError("[ScriptExport] Error exporting Fountain file: " + result.error.message);
      toast(initializer, "error", messageOr(result.error.message, kExportFailedKey));
      return done(common::Result<Json>::failure(result.error.message, "export_failed"));
    }
    if (!result.success) {
      common::logError("Export error: " + result.error.message);
      toast(initializer, "error", keyMessage(kExportErrorKey));
      return done(common::Result<Json>::failure(result.error.message, "export_failed"));
    }
    toast(initializer, "success", keyMessage(kExportSuccessKey));
    done(exported(delivery, *kind, std::move(result)));
  } catch (const std::exception& e) {
    common::logError(std::string("Export error: ") + e.what());
    toast(initializer, "error", keyMessage(kExportErrorKey));
    done(common::Result<Json>::failure(e.what(), "export_failed"));
  }
}

}  // namespace

void registerInterchangeCommands(App& app, AppInitializer& initializer) {
  ExportTargets targets;
  if (!initializer.options().desktopMode) targets.offers = std::make_shared<interchange::DownloadOffers>(app.scheduler());
  registerInterchangeCommands(app, initializer, std::move(targets));
}

void registerInterchangeCommands(App& app, AppInitializer& initializer, ExportTargets targets) {
  app.registerCommand("script.checkImportFile", "Whether a chosen file's name and size suit the import mode",
                      [&initializer](const Json& p, common::Completion<Json> done) {
                        answer(done, [&] {
                          const ImportMode mode = modeParam(p);
                          if (refuseWrongType(initializer, mode, text(p, "fileName"))) return done(Json{{"accepted", false}});
                          if (p.contains("size") && !p["size"].is_null()) {
                            const double size = number(p, "size");
                            if (size < 0) throw BadParams("size must be 0 or more");
                            if (auto refusal = interchange::refuseImportSize(static_cast<std::uint64_t>(size))) {
                              common::logError("[ScriptImport] Refused the file: " + refusal->message);
                              toast(initializer, "error", refusalMessage(*refusal));
                              return done(Json{{"accepted", false}});
                            }
                          }
                          done(Json{{"accepted", true}});
                        });
                      });
  app.registerCommand("script.importFile", "Replaces the open script's content with a Fountain or FDX file's",
                      [&initializer](const Json& p, common::Completion<Json> done) {
                        answer(done, [&] { importFile(initializer, p, done); });
                      });
  auto state = std::make_shared<InterchangeState>();
  state->targets = std::move(targets);
  app.registerCommand("script.export", "Delivers the open script as PDF, Fountain or FDX (downloads, save dialog or browser)",
                      [&initializer, state](const Json& p, common::Completion<Json> done) {
                        answer(done, [&] { exportScript(initializer, state, p, done); });
                      });
}

}  // namespace penlore::workspace
